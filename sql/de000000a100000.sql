/* The server's own tables inside the company database. */
/* Run statement by statement: one statement per ';', comments only on lines of their own. */
if not exists (select * from sysobjects where name = 'ZRPm_Param') create table ZRPm_Param (
  id int not null primary key,
  talonario_pedido int null default 0,
  cod_transp varchar(2) null default '',
  cod_deposi varchar(2) null default '',
  tipo_asiento varchar(2) null default '',
  talonario_a int null default 0,
  talonario_b int null default 0,
  talonario_c int null default 0,
  nro_de_lis int null default 0,
  typ_pedido varchar(100) null default 'pedido.typ',
  copias_pedido int null default 0,
  talonario_remito int null default 0,
  typ_remito varchar(100) null default 'remito.typ',
  copias_remito int null default 0,
  talonario_recibo int null default 0,
  cuenta_efectivo float null default 0,
  cuenta_cheque float null default 0,
  cuenta_fondo1 float null default 0,
  cuenta_fondo1_desc varchar(50) null default '',
  cuenta_fondo2 float null default 0,
  cuenta_fondo2_desc varchar(50) null default '',
  typ_recibo varchar(100) null default 'recibo.typ',
  copias_recibo int null default 0,
  tabla_cliente varchar(100) null default 'GVA14',
  tabla_articulo varchar(100) null default 'v_sta11_movil',
  database2 varchar(255) null default '',
  campo_formula_cantidad varchar(60) null default '',
  campo_dias_cta_cte varchar(60) null default '',
  cod_perfil varchar(6) null default '',
  familia int null default 0,
  rango_clientes_nuevos varchar(30) null default '',
  talonario_cotizacion int null default 0,
  typ_cotizacion varchar(100) null default '',
  copias_cotizacion int null default 0,
  puerto_tcp int null default 5000,
  clave_parametros varchar(255) null default '',
  lista_precio_cliente bit null default 0,
  cliente_vendedor bit null default 0,
  condicion_venta_cliente bit null default 0,
  precio_con_iva bit null default 0,
  compromete_stock bit null default 0,
  clientes_inhabilitados bit null default 0,
  ocacional bit null default 0,
  valida_limite_credito_pedido bit null default 0,
  recibo_a_cuenta bit null default 0,
  mantiene_comp bit null default 0,
  firma bit null default 0,
  cliente_nuevo_mayuscula bit null default 0,
  cliente_nuevo bit null default 0,
  control_stock_negativo_pedido bit null default 0,
  unidad_medida_2 varchar(255) null default '',
  version varchar(20) null default '000000'
);
if not exists (select * from sysobjects where name = 'ZRPm_Vendedor') create table ZRPm_Vendedor (
  cod_vended varchar(10) not null primary key,
  cod_deposi varchar(2) null default '',
  listas varchar(100) null default '',
  talonario_remito int null default 0,
  talonario_comp int null default 0,
  zonas varchar(255) null default '',
  clientes_todos varchar(1) null default 'N',
  ingreso_comp varchar(1) null default 'N',
  cod_perfil varchar(6) null default '',
  talonario_cotizacion int null default 0,
  recibo_edita_fecha varchar(1) null default 'N',
  talonarios_recibo varchar(100) null default '',
  talonario_recibo int null default 0
);
if not exists (select * from sysobjects where name = 'ZRPm_Device') create table ZRPm_Device (
  id varchar(255) not null primary key,
  device_name varchar(255) null default '',
  secretkey varchar(255) null default '',
  oldkey varchar(255) null default '',
  date datetime null,
  state int null default 0,
  date_sys datetime null,
  date_import datetime null,
  date_export datetime null
);
if not exists (select * from sysobjects where name = 'ZRCambioEnTablas') create table ZRCambioEnTablas (
  id int identity(1,1) not null primary key,
  tabla varchar(128) not null default '',
  clave varchar(255) not null default '',
  operacion varchar(1) not null default '',
  fecha datetime null
);
if not exists (select * from sysobjects where name = 'ZRCrSeguimiento') create table ZRCrSeguimiento (
  id int identity(1,1) not null primary key,
  cod_client varchar(6) not null default '',
  cod_vended varchar(10) not null default '',
  fecha datetime null,
  tipo varchar(20) not null default '',
  estado varchar(1) not null default 'P',
  observaciones varchar(1000) not null default ''
);
if not exists (select * from sysobjects where name = 'ZRValorIncremental') create table ZRValorIncremental (
  tabla varchar(128) not null,
  campo varchar(128) not null,
  ultimo int not null default 0,
  primary key (tabla, campo)
);
