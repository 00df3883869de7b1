/* Company database of the stand-in ERP: every table the server reads or writes. */
/* Identifiers are written in lower case: the database compares names without regard to case. */
/* One statement per ';'; comments only on lines of their own. */

/* Module versions and system data. */
create table version (
  modulo varchar(10) not null,
  version varchar(20) not null
);
create table dato_sistema (
  version_sistema varchar(30) not null
);
create table tganum (
  importes int not null default 2,
  precios int not null default 2,
  cantidades int not null default 2
);
create table moneda (
  id_moneda int not null primary key,
  cod_moneda varchar(3) not null default '',
  desc_moneda varchar(30) not null default '',
  tipo_moneda varchar(20) not null default ''
);
create table trnparam (
  trnparam_cotizacion decimal(18,4) null default 1
);

/* Geography, zones, tax categories. */
create table gva133 (
  cod_pais varchar(3) not null primary key,
  nom_pais varchar(40) not null default ''
);
create table gva18 (
  cod_provin varchar(2) not null primary key,
  nombre_pro varchar(30) not null default '',
  cod_pais varchar(3) not null default ''
);
create table gva05 (
  cod_zona varchar(2) not null primary key,
  nombre_zon varchar(30) not null default ''
);
create table categoria_iva (
  id_categoria_iva int not null primary key,
  cod_categoria_iva varchar(3) not null unique,
  desc_categoria_iva varchar(40) not null default ''
);
create table pais_afip (
  id_pais_afip int not null primary key,
  codigo varchar(3) not null default '',
  descripcion varchar(40) not null default ''
);
create table relacion_emisor_receptor_turismo (
  id_relacion_emisor_receptor_turismo int not null primary key,
  codigo varchar(3) not null default '',
  descripcion varchar(40) not null default ''
);
create table tipo_forma_pago_turismo (
  id_tipo_forma_pago_turismo int not null primary key,
  codigo varchar(3) not null default '',
  descripcion varchar(40) not null default ''
);

/* Sales parameters (one row), sale conditions, price lists, sellers, carriers, profiles. */
create table gva16 (
  cotiz decimal(18,4) not null default 1,
  aprueba_pe bit not null default 0,
  aprue_cant bit not null default 0,
  aprue_cond bit not null default 0,
  aprue_prec bit not null default 0,
  dias_vigen int not null default 0,
  rg_3685_tipo_operacion_ventas varchar(1) not null default '0'
);
create table gva01 (
  id_gva01 int not null unique,
  cond_vta int not null primary key,
  desc_cond varchar(30) not null default '',
  contado bit not null default 0
);
create table renglon_condicion_venta (
  cond_vta int not null,
  n_renglon int not null,
  a_vencer int null default 0,
  cant_cuota int null default 1,
  cant_dias int null default 0,
  dia_mes varchar(1) null default 'D',
  fecha_fija datetime null,
  forma varchar(1) null default 'P',
  porc_int decimal(18,4) null default 0,
  porc_monto decimal(18,4) null default 100,
  tipo_vencimiento varchar(1) null default 'F',
  alternativa_1 int null default 0,
  recargo_descuento_1 decimal(18,4) null default 0,
  alternativa_2 int null default 0,
  recargo_descuento_2 decimal(18,4) null default 0,
  primary key (cond_vta, n_renglon)
);
create table gva10 (
  id_gva10 int not null unique,
  nro_de_lis int not null primary key,
  nombre_lis varchar(30) not null default '',
  decimales int not null default 2,
  incluy_iva bit not null default 0,
  incluy_imp bit not null default 0,
  mon_cte bit not null default 1,
  habilitada bit not null default 1
);
create table gva23 (
  id_gva23 int not null unique,
  cod_vended varchar(10) not null primary key,
  nombre_ven varchar(30) not null default '',
  inhabilita bit not null default 0
);
create table gva24 (
  id_gva24 int not null unique,
  cod_transp varchar(2) not null primary key,
  nombre_tra varchar(30) not null default '',
  porc_recar decimal(18,4) not null default 0
);
create table asiento_modelo_gv (
  id_asiento_modelo_gv int not null unique,
  cod_asiento_modelo_gv varchar(2) not null primary key,
  desc_asiento_modelo_gv varchar(40) not null default '',
  factura varchar(1) not null default 'S'
);
create table gva51 (
  cod_perfil varchar(6) not null primary key,
  descripcio varchar(30) not null default '',
  cantidad varchar(1) not null default 'S',
  d_cantidad varchar(1) not null default 'N',
  precio varchar(1) not null default 'S',
  cota_inf decimal(18,4) not null default 0,
  cota_sup decimal(18,4) not null default 0,
  bonif_arti varchar(1) not null default 'S',
  ba_cot_inf decimal(18,4) not null default 0,
  ba_cot_sup decimal(18,4) not null default 0,
  criter_b_a varchar(1) not null default 'N',
  d_bonif_ar decimal(18,4) not null default 0,
  control_d varchar(1) not null default 'N',
  cond_venta varchar(1) not null default 'S',
  d_cond_ven int not null default 0,
  cond_def varchar(1) not null default 'N',
  lista_prec varchar(1) not null default 'S',
  d_lista_pr int not null default 0,
  leyendas varchar(1) not null default 'N',
  d_ley1 varchar(60) not null default '',
  d_ley2 varchar(60) not null default '',
  d_ley3 varchar(60) not null default '',
  d_ley4 varchar(60) not null default '',
  d_ley5 varchar(60) not null default '',
  fecha varchar(1) not null default 'S',
  transporte varchar(1) not null default 'S',
  d_transpor varchar(2) not null default '',
  deposito varchar(1) not null default 'S',
  d_deposito varchar(2) not null default '',
  comp_stk varchar(1) not null default 'N',
  bonific varchar(1) not null default 'S',
  bonif_def varchar(1) not null default 'N',
  d_bonific decimal(18,4) not null default 0,
  unidad_hab varchar(1) not null default 'S',
  unidad_ven varchar(1) not null default 'V',
  id_asiento_modelo_gv int null
);

/* Customers and their delivery addresses. */
create table gva14 (
  id_gva14 int not null unique,
  filler varchar(20) null default '',
  cod_client varchar(6) not null primary key,
  razon_soci varchar(60) null default '',
  nom_com varchar(60) null default '',
  domicilio varchar(30) null default '',
  dir_com varchar(30) null default '',
  localidad varchar(20) null default '',
  c_postal varchar(8) null default '',
  cod_provin varchar(2) null default '',
  cod_zona varchar(2) null default '01',
  cod_vended varchar(10) null default '',
  cod_transp varchar(2) null default '',
  cond_vta int null default 1,
  nro_lista int null default 1,
  porc_desc decimal(18,4) null default 0,
  cuit varchar(20) null default '',
  tipo_doc int null default 96,
  iva_l varchar(1) null default 'S',
  iva_d varchar(1) null default 'N',
  ii_l varchar(1) null default 'N',
  ii_d varchar(1) null default 'N',
  sobre_ii varchar(1) null default 'N',
  sobre_iva varchar(1) null default 'N',
  e_mail varchar(255) null default '',
  mail_de varchar(255) null default '',
  mail_nexo varchar(255) null default '',
  telefono_1 varchar(30) null default '',
  telefono_2 varchar(30) null default '',
  grupo_empr varchar(6) null default '',
  observacio varchar(60) null default '',
  observaciones varchar(1000) null default '',
  mon_cte bit null default 1,
  fecha_alta datetime null,
  fecha_modi datetime null,
  fecha_inha datetime null default '18000101',
  cumpleanio datetime null,
  saldo_cc decimal(18,4) null default 0,
  cupo_credi decimal(18,4) null default 0,
  bmp varchar(255) null default '',
  sucur_ori int null default 0,
  limcre_en varchar(1) null default 'N',
  exporta bit null default 1,
  rg_3685_tipo_operacion_ventas varchar(1) null default '0',
  cod_gva05 varchar(2) null default '',
  cod_gva18 varchar(2) null default '',
  cod_gva23 varchar(10) null default '',
  cod_gva24 varchar(2) null default '',
  id_categoria_iva int null,
  ca_dias_ctacte int null default 0
);
create table direccion_entrega (
  id_direccion_entrega int not null primary key,
  id_gva14 int null,
  cod_cliente varchar(6) not null default '',
  cod_direccion_entrega varchar(10) null default 'PRINCIPAL',
  direccion varchar(30) null default '',
  cod_provincia varchar(2) null default '',
  localidad varchar(20) null default '',
  codigo_postal varchar(8) null default '',
  habitual varchar(1) null default 'S',
  habilitado varchar(1) null default 'S'
);

/* Taxes and perceptions. */
create table gva41 (
  cod_alicuo int not null primary key,
  descripcio varchar(30) not null default '',
  porcentaje decimal(18,4) not null default 0
);
create table gva141 (
  cod_impues varchar(6) not null primary key,
  descripcio varchar(30) not null default ''
);
create table gva142 (
  cod_impues varchar(6) not null,
  cla_imp_cl varchar(2) not null,
  descripcio varchar(30) not null default '',
  orden int not null default 0,
  primary key (cod_impues, cla_imp_cl)
);
create table gva143 (
  cod_impues varchar(6) not null,
  cod_alicuo int not null,
  porcentaje decimal(18,4) not null default 0,
  primary key (cod_impues, cod_alicuo)
);
create table base_calculo_percepcion (
  id_base_calculo_percepcion int not null primary key,
  cod_base_calculo_percepcion int not null,
  descripcion varchar(40) not null default ''
);
create table percepcion_ventas (
  id_percepcion_ventas int not null primary key,
  cod_impues varchar(6) not null unique,
  tip_impues varchar(2) not null default 'IB',
  descripcio varchar(30) not null default '',
  min_no_imp decimal(18,4) not null default 0,
  min_impues decimal(18,4) not null default 0,
  metodo_minimo_percepcion varchar(1) not null default 'C'
);
create table percepcion_ventas_alicuota (
  id_percepcion_ventas_alicuota int not null primary key,
  id_percepcion_ventas int not null,
  cod_alicuo int not null,
  des_alicuo varchar(30) not null default '',
  porcentaje decimal(18,4) null default 0
);
create table percepcion_ventas_base_calculo (
  id_percepcion_ventas int not null,
  id_base_calculo_percepcion int not null,
  imp_fijo decimal(18,4) not null default 0,
  primary key (id_percepcion_ventas, id_base_calculo_percepcion)
);
create table gva144 (
  id_direccion_entrega int not null,
  cod_client varchar(6) not null,
  id_percepcion_ventas int not null,
  id_percepcion_ventas_alicuota int null,
  cod_alicuo int null,
  primary key (id_direccion_entrega, id_percepcion_ventas)
);

/* Units, articles, kits, prices, warehouses and stock. */
create table medida (
  id_medida int not null primary key,
  cod_medida varchar(6) not null unique,
  sigla_medida varchar(6) not null default '',
  desc_medida varchar(30) not null default ''
);
create table sta29 (
  cod_agr varchar(6) not null primary key,
  nom_agr varchar(30) not null default ''
);
create table sta11 (
  id_sta11 int not null unique,
  cod_articu varchar(15) not null primary key,
  descripcio varchar(30) null default '',
  desc_adic varchar(20) null default '',
  cod_barra varchar(40) null default '',
  sinonimo varchar(15) null default '',
  cod_agr varchar(6) null default '',
  perfil varchar(1) null default 'A',
  usa_esc varchar(1) null default 'N',
  stock bit null default 1,
  usa_partid bit null default 0,
  descuento decimal(18,4) null default 0,
  equivale_v decimal(18,4) null default 1,
  cod_iva int null default 1,
  cod_ii int null default 0,
  impuesto_i decimal(18,4) null default 0,
  id_medida_stock int null,
  id_medida_ventas int null,
  id_medida_stock_2 int null,
  lleva_doble_unidad_medida bit null default 0,
  equivalencia_stock_2 decimal(18,4) null default 0,
  promo_menu varchar(1) null default '',
  tipo_promo varchar(1) null default '',
  promodesde datetime null default '18000101',
  promohasta datetime null default '18000101',
  descarga_negativo_stock bit null default 1,
  descarga_negativo_ventas bit null default 1,
  id_codigo_item_turismo int null,
  id_tipo_unidad_turismo int null,
  id_tipo_item_afip int null,
  ca_formula_cantidad varchar(60) null default ''
);
create table sta03 (
  cod_articu varchar(15) not null,
  cod_insumo varchar(15) not null,
  cantidad decimal(18,4) not null default 1,
  orden int not null default 0,
  primary key (cod_articu, cod_insumo)
);
create table sta_articulo_foto (
  id_sta11 int not null primary key,
  foto image null
);
create table sta_articulo_unidad_compra (
  id_sta11 int not null,
  id_medida_compra int not null,
  equivalencia decimal(18,4) not null default 1,
  primary key (id_sta11, id_medida_compra)
);
create table sta12 (
  cod_articu varchar(15) not null primary key,
  precio_u_l decimal(18,4) null default 0,
  precio_rep decimal(18,4) null default 0,
  precio_s_l decimal(18,4) null default 0,
  mon_cte bit null default 1
);
create table gva17 (
  cod_articu varchar(15) not null,
  nro_de_lis int not null,
  precio decimal(18,4) not null default 0,
  primary key (cod_articu, nro_de_lis)
);
create table sta22 (
  id_sta22 int not null unique,
  cod_sucurs varchar(2) not null primary key,
  nombre_suc varchar(30) not null default '',
  inhabilita bit not null default 0
);
create table sta19 (
  filler varchar(20) null default '',
  cod_articu varchar(15) not null,
  cod_deposi varchar(2) not null,
  cant_stock decimal(18,4) null default 0,
  cant_stock_2 decimal(18,4) null default 0,
  cant_comp decimal(18,4) null default 0,
  cant_comp_2 decimal(18,4) null default 0,
  fecha_ant datetime null,
  primary key (cod_articu, cod_deposi)
);
create table sta96 (
  cod_articu varchar(15) not null,
  cod_impues varchar(6) not null,
  cla_imp_cl varchar(2) not null,
  cod_alicuo int not null,
  primary key (cod_articu, cod_impues)
);
create table sta10 (
  cod_articu varchar(15) not null,
  cod_deposi varchar(2) not null,
  n_partida varchar(20) not null,
  costo_lo decimal(18,4) null default 0
);
create table sta21 (
  cod_articu varchar(15) not null,
  anio int not null,
  mes int not null,
  ppp_lo decimal(18,4) null default 0
);

/* Document series. */
create table gva43 (
  id_gva43 int not null unique,
  talonario int not null,
  comprob varchar(3) not null default '',
  descrip varchar(30) not null default '',
  tipo varchar(1) not null default '',
  sucursal int not null default 1,
  proximo varchar(20) not null default '',
  edita_nro bit not null default 0,
  doc_electr bit not null default 0,
  cont_fisca bit not null default 0,
  comprobante_credito bit not null default 0,
  destino varchar(1) not null default 'I',
  nro_desde int not null default 1,
  nro_hasta int not null default 99999999,
  renglones int not null default 0,
  fecha_vto datetime null
);
create unique index ix_0 on gva43 (talonario);

/* Orders. */
create table gva21 (
  id_gva21 int identity(1,1) not null primary key,
  filler varchar(20) null default '',
  talon_ped int not null,
  nro_pedido varchar(14) not null,
  aprueba varchar(10) null default '',
  cod_client varchar(6) null default '',
  cod_sucurs varchar(2) null default '',
  cod_transp varchar(2) null default '',
  cod_vended varchar(10) null default '',
  comp_stk bit null default 0,
  cond_vta int null default 0,
  estado int null default 2,
  fecha_apru datetime null,
  fecha_entr datetime null,
  fecha_pedi datetime null,
  hora varchar(6) null default '',
  hora_aprue varchar(6) null default '',
  nro_sucurs int null default 0,
  n_lista int null default 0,
  n_remito varchar(14) null default '',
  origen varchar(1) null default '',
  porc_desc decimal(18,4) null default 0,
  reviso_fac varchar(1) null default '',
  reviso_pre varchar(1) null default '',
  reviso_stk varchar(1) null default '',
  talonario int null default 0,
  total_pedi decimal(18,4) null default 0,
  circuito int null default 1,
  mon_cte bit null default 1,
  cotiz decimal(18,4) null default 1,
  leyenda_1 varchar(60) null default '',
  leyenda_2 varchar(60) null default '',
  leyenda_3 varchar(60) null default '',
  leyenda_4 varchar(60) null default '',
  leyenda_5 varchar(60) null default '',
  fecha_ingreso datetime null,
  hora_ingreso varchar(6) null default '',
  usuario_ingreso varchar(30) null default '',
  terminal_ingreso varchar(30) null default '',
  tipo_asien varchar(2) null default '',
  id_asiento_modelo_gv int null,
  id_direccion_entrega int null,
  id_gva01 int null,
  id_gva10 int null,
  id_gva14 int null,
  id_gva23 int null,
  id_gva24 int null,
  id_gva43_talon_ped int null,
  id_moneda int null,
  es_cloud bit null default 0,
  id_gva43_talonario_factura int null,
  id_sta22 int null,
  porcentaje_descuento_cliente decimal(18,4) null default 0,
  porcentaje_flete decimal(18,4) null default 0,
  porcentaje_interes decimal(18,4) null default 0,
  porcentaje_recargo_general decimal(18,4) null default 0,
  total_exento decimal(18,4) null default 0,
  total_pedi_con_impuestos decimal(18,4) null default 0,
  total_pedi_extranjera decimal(18,4) null default 0,
  total_pedi_extranjera_con_impuestos decimal(18,4) null default 0,
  unique (talon_ped, nro_pedido)
);
/* The duplicate check of a device order looks it up by customer, date and the device's own
   order number (leyenda_2), under the posting lock: a customer who orders many times on one day
   costs one seek, not a read of every order of that day. */
create index ix_gva21_cliente on gva21 (cod_client, fecha_pedi, leyenda_2);
create table gva03 (
  filler varchar(20) null default '',
  talon_ped int not null,
  nro_pedido varchar(14) not null,
  n_renglon int not null,
  cod_articu varchar(15) null default '',
  cant_pedid decimal(18,4) null default 0,
  cant_a_des decimal(18,4) null default 0,
  cant_a_fac decimal(18,4) null default 0,
  cant_pen_d decimal(18,4) null default 0,
  cant_pen_f decimal(18,4) null default 0,
  can_equi_v decimal(18,4) null default 1,
  descuento decimal(18,4) null default 0,
  precio decimal(18,4) null default 0,
  id_medida_stock int null,
  id_medida_ventas int null,
  unidad_medida_seleccionada varchar(1) null default 'V',
  id_medida_stock_2 int null,
  cant_pedid_2 decimal(18,4) null default 0,
  cant_a_des_2 decimal(18,4) null default 0,
  cant_a_fac_2 decimal(18,4) null default 0,
  cant_pen_d_2 decimal(18,4) null default 0,
  cant_pen_f_2 decimal(18,4) null default 0,
  pen_rem_fc decimal(18,4) null default 0,
  pen_fac_re decimal(18,4) null default 0,
  precio_lista decimal(18,4) null default 0,
  precio_bonif decimal(18,4) null default 0,
  id_gva21 int null,
  nro_orden int null,
  id_gva10 int null,
  id_gva23 int null,
  importe_con_impuestos decimal(18,4) null,
  importe_proporcionado decimal(18,4) null,
  importe_sin_impuestos decimal(18,4) null,
  observaciones varchar(1000) null default '',
  id_sta11 int null,
  cod_deposi varchar(2) null default '',
  id_sta22 int null,
  cod_articu_kit varchar(15) null default '',
  rengl_padr int null default 0,
  promocion bit null default 0,
  kit_completo bit null default 0,
  primary key (talon_ped, nro_pedido, n_renglon)
);
create table gva45 (
  filler varchar(20) null default '',
  cod_modelo varchar(10) null default '',
  t_comp varchar(3) not null,
  talonario int null default 0,
  n_comp varchar(14) not null,
  n_renglon int not null,
  [desc] varchar(30) null default '',
  desc_adic varchar(20) null default ''
);
create table pedido_impuesto (
  id_pedido_impuesto int not null primary key,
  id_gva21 int null,
  codigo_impuesto varchar(6) null default '',
  descripcion_impuesto varchar(30) null default '',
  tipo_impuesto int null,
  tipo_impuesto_descripcion varchar(40) null default '',
  codigo_alicuota int null default 0,
  alicuota_porcentaje decimal(18,4) null default 0,
  base_imponible decimal(18,4) null default 0,
  importe decimal(18,4) null default 0,
  codigo_afip varchar(6) null default ''
);
create table gva38 (
  filler varchar(20) null default '',
  talonario int null default 0,
  t_comp varchar(3) not null,
  n_comp varchar(14) not null,
  razon_soci varchar(60) null default '',
  domicilio varchar(30) null default '',
  c_postal varchar(8) null default '',
  localidad varchar(20) null default '',
  cod_provin varchar(2) null default '',
  e_mail varchar(255) null default '',
  tipo_doc int null default 96,
  n_cuit varchar(20) null default '',
  n_iva varchar(20) null default '',
  tipo varchar(1) null default 'N',
  n_ing_brut varchar(20) null default '',
  iva_d varchar(1) null default 'N',
  iva_l varchar(1) null default 'S',
  sobre_iva varchar(1) null default 'N',
  porc_excl decimal(18,4) null default 0,
  ii_l varchar(1) null default 'N',
  ii_d varchar(1) null default 'N',
  sobre_ii varchar(1) null default 'N',
  ib_l varchar(1) null default 'N',
  ali_fij_ib int null default 0,
  ali_adi_ib int null default 0,
  ib_l3 int null default 0,
  al_fij_ib3 int null default 0,
  ii_ib3 int null default 0,
  ali_nocate decimal(18,4) null default 0,
  telefono_1 varchar(30) null default '',
  telefono_2 varchar(30) null default '',
  cod_provincia_entrega varchar(2) null default '',
  id_categoria_iva int null
);

/* Sales documents: invoices and receipts, their lines, taxes, due dates and applications. */
create table gva12 (
  id_gva12 int identity(1,1) not null primary key,
  filler varchar(20) null default '',
  t_comp varchar(3) not null,
  n_comp varchar(14) not null,
  tcomp_in_v varchar(2) null default '',
  ncomp_in_v int null default 0,
  talonario int null default 0,
  afec_stk bit null default 0,
  canc_comp varchar(14) null default '',
  cant_hojas int null default 1,
  cat_iva varchar(3) null default '',
  cent_stk varchar(1) null default 'N',
  cent_cob varchar(1) null default 'N',
  citi_opera varchar(1) null default '',
  citi_tipo varchar(1) null default '',
  cod_caja int null default 0,
  cod_client varchar(6) null default '',
  cod_sucurs varchar(2) null default '',
  cod_transp varchar(2) null default '',
  cod_vended varchar(10) null default '',
  cond_vta int null default 0,
  contabiliz bit null default 0,
  contfiscal bit null default 0,
  doc_electr bit null default 0,
  cotiz decimal(18,4) null default 1,
  desc_pant decimal(18,4) null default 0,
  estado varchar(3) null default '',
  estado_stk varchar(1) null default '',
  exportado bit null default 0,
  fecha_anu datetime null,
  fecha_emis datetime null,
  hora_comp varchar(6) null default '',
  id_cierre int null default 0,
  importe decimal(18,4) null default 0,
  importe_bo decimal(18,4) null default 0,
  importe_ex decimal(18,4) null default 0,
  importe_fl decimal(18,4) null default 0,
  importe_gr decimal(18,4) null default 0,
  importe_in decimal(18,4) null default 0,
  importe_iv decimal(18,4) null default 0,
  imp_tick_n decimal(18,4) null default 0,
  imp_tick_p decimal(18,4) null default 0,
  leyenda varchar(60) null default '',
  lote int null default 0,
  mon_cte bit null default 1,
  moti_anu varchar(30) null default '',
  nro_de_lis int null default 0,
  nro_sucurs int null default 0,
  origen varchar(1) null default '',
  porc_bonif decimal(18,4) null default 0,
  porc_int decimal(18,4) null default 0,
  porc_fle decimal(18,4) null default 0,
  porc_pro decimal(18,4) null default 0,
  porc_rec decimal(18,4) null default 0,
  porc_tick decimal(18,4) null default 0,
  propina decimal(18,4) null default 0,
  propina_ex decimal(18,4) null default 0,
  pto_vta int null default 0,
  rec_pant decimal(18,4) null default 0,
  ticket varchar(1) null default 'N',
  tipo_asien varchar(2) null default '',
  id_asiento_modelo_gv int null,
  genera_asiento varchar(1) null default '',
  tipo_expor varchar(1) null default '',
  tipo_vend varchar(1) null default 'V',
  t_form varchar(10) null default '',
  unidades decimal(18,4) null default 0,
  leyenda_1 varchar(60) null default '',
  leyenda_2 varchar(60) null default '',
  leyenda_3 varchar(60) null default '',
  leyenda_4 varchar(60) null default '',
  leyenda_5 varchar(60) null default '',
  estado_uni varchar(3) null default '',
  fecha_ingreso datetime null,
  hora_ingreso varchar(6) null default '',
  usuario_ingreso varchar(30) null default '',
  terminal_ingreso varchar(30) null default '',
  rg_3685_tipo_operacion_ventas varchar(1) null default '0',
  id_direccion_entrega int null,
  comprobante_credito varchar(1) null default 'N',
  observac varchar(1000) null default ''
);
create index ix_gva12_comprobante on gva12 (t_comp, n_comp);
create table gva12de (
  filler varchar(20) null default '',
  t_comp varchar(3) not null,
  n_comp varchar(14) not null,
  estado_de varchar(1) null default 'P'
);
create table gva53 (
  filler varchar(20) null default '',
  t_comp varchar(3) not null,
  n_comp varchar(14) not null,
  n_rengl_v int not null,
  tcomp_in_v varchar(2) null default '',
  cantidad decimal(18,4) null default 0,
  canc_cre decimal(18,4) null default 0,
  can_equi_v decimal(18,4) null default 1,
  cent_stk varchar(1) null default 'N',
  cod_articu varchar(15) null default '',
  cod_deposi varchar(2) null default '',
  faltan_rem decimal(18,4) null default 0,
  fecha_mov datetime null,
  imp_neto_p decimal(18,4) null default 0,
  imp_re_pan decimal(18,4) null default 0,
  n_partida varchar(20) null default '',
  porc_dto decimal(18,4) null default 0,
  porc_iva decimal(18,4) null default 0,
  ppp_ex decimal(18,4) null default 0,
  ppp_lo decimal(18,4) null default 0,
  precio_net decimal(18,4) null default 0,
  precio_pan decimal(18,4) null default 0,
  importe_gravado decimal(18,4) null default 0,
  importe_exento decimal(18,4) null default 0,
  prec_ulc_e decimal(18,4) null default 0,
  prec_ulc_l decimal(18,4) null default 0,
  promocion bit null default 0,
  zr_cod_vended varchar(10) null default '',
  id_medida_stock int null,
  id_medida_ventas int null,
  unidad_medida_seleccionada varchar(1) null default 'V',
  id_medida_stock_2 int null,
  cantidad_2 decimal(18,4) null default 0,
  precio_lista decimal(18,4) null default 0
);
create table gva42 (
  filler varchar(20) null default '',
  t_comp varchar(3) not null,
  n_comp varchar(14) not null,
  cod_alicuo int not null,
  importe decimal(18,4) null default 0,
  neto_grav decimal(18,4) null default 0,
  percep decimal(18,4) null default 0,
  porcentaje decimal(18,4) null default 0
);
create table gva46 (
  filler varchar(20) null default '',
  t_comp varchar(3) not null,
  n_comp varchar(14) not null,
  fecha_vto datetime not null,
  estado_vto varchar(3) null default 'PEN',
  importe_vt decimal(18,4) null default 0,
  estado_uni varchar(3) null default 'PEN',
  imp_vt_uni decimal(18,4) null default 0
);
create index ix_gva46_comprobante on gva46 (t_comp, n_comp, fecha_vto);
create table gva15 (
  ident_comp varchar(3) not null primary key,
  descrip varchar(30) not null default '',
  tipo_comp varchar(1) not null default 'C'
);
create table gva07 (
  filler varchar(20) null default '',
  t_comp varchar(3) not null,
  n_comp varchar(14) not null,
  fecha_vto datetime not null,
  t_comp_can varchar(3) not null,
  n_comp_can varchar(14) not null,
  f_comp_can datetime null,
  importe_vt decimal(18,4) null default 0,
  import_can decimal(18,4) null default 0,
  mismo_clie bit null default 1,
  imp_can_un decimal(18,4) null default 0,
  imp_vt_uni decimal(18,4) null default 0,
  imp_vt_ext decimal(18,4) null default 0,
  im_can_ext decimal(18,4) null default 0,
  im_ca_un_e decimal(18,4) null default 0,
  im_vt_un_e decimal(18,4) null default 0,
  id_gva12_can int null
);
create index ix_gva07_comprobante on gva07 (t_comp, n_comp, fecha_vto);
create index ix_gva07_cancelacion on gva07 (t_comp_can, n_comp_can);
create table gva105 (
  filler varchar(20) null default '',
  tcomp_v varchar(3) null default '',
  ncomp_v varchar(14) null default '',
  n_rengl_v int null default 0,
  talon_ped int null default 0,
  nro_pedido varchar(14) null default '',
  n_reng_ped int null default 0,
  cant_fac decimal(18,4) null default 0,
  fecha_fac datetime null,
  fecha_ped datetime null
);
create table gva54 (
  filler varchar(20) null default '',
  t_comp_v varchar(3) null default '',
  n_comp varchar(14) null default '',
  n_rengl_v int null default 0,
  tcomp_in_s varchar(2) null default '',
  ncomp_in_s varchar(8) null default '',
  n_rengl_s int null default 0,
  cantidad float null default 0
);
create table asiento_comprobante_gv (
  id_asiento_comprobante_gv int not null primary key,
  ncomp_in_v int null default 0,
  asiento_anulacion varchar(1) null default 'N',
  contabilizado varchar(1) null default 'N',
  usuario_contabilizacion varchar(30) null default '',
  fecha_contabilizacion datetime null,
  terminal_contabilizacion varchar(30) null default '',
  transferido_cn varchar(1) null default 'N'
);

/* Tourism documents. */
create table comprobante_turismo (
  id_comprobante_turismo int not null primary key,
  t_comp varchar(3) null default '',
  n_comp varchar(14) null default '',
  id_pais_receptor int null,
  id_relacion_emisor_receptor_turismo int null,
  id_tipo_forma_pago_turismo int null,
  nro_tarjeta varchar(20) null default ''
);
create table dato_turista (
  id_dato_turista int not null primary key,
  id_comprobante_turismo int null,
  tipo_doc int null default 0,
  cuit varchar(20) null default '',
  id_pais_emisor_documento int null,
  id_pais_nacionalidad int null,
  id_pais_residencia int null,
  apellido_nombre_turista varchar(60) null default '',
  es_receptor varchar(1) null default 'S'
);
create table renglon_turismo (
  id_renglon_turismo int not null primary key,
  t_comp varchar(3) null default '',
  n_comp varchar(14) null default '',
  n_rengl_v int null default 0,
  id_codigo_item_turismo int null,
  id_tipo_unidad_turismo int null,
  id_tipo_item_afip int null,
  fecha_ingreso datetime null,
  cant_unidad decimal(18,4) null default 1,
  cant_personas int null default 1,
  cant_noches int null default 1
);

/* Stock movements. */
create table sta14 (
  filler varchar(20) null default '',
  tcomp_in_s varchar(2) not null,
  ncomp_in_s varchar(8) not null,
  t_comp varchar(3) null default '',
  n_comp varchar(14) null default '',
  talonario int null default 0,
  cod_pro_cl varchar(6) null default '',
  cod_transp varchar(2) null default '',
  cotiz decimal(18,4) null default 1,
  estado_mov varchar(1) null default '',
  fecha_mov datetime null,
  mon_cte bit null default 1,
  n_remito varchar(14) null default '',
  nro_sucurs int null default 0,
  observacio varchar(60) null default '',
  usuario varchar(30) null default '',
  leyenda1 varchar(60) null default '',
  leyenda2 varchar(60) null default '',
  leyenda3 varchar(60) null default '',
  leyenda4 varchar(60) null default '',
  leyenda5 varchar(60) null default '',
  hora_comp varchar(6) null default '',
  fecha_ingreso datetime null,
  hora_ingreso varchar(6) null default '',
  usuario_ingreso varchar(30) null default '',
  terminal_ingreso varchar(30) null default '',
  imp_iva decimal(18,4) null default 0,
  importe_to decimal(18,4) null default 0,
  lista_rem int null default 0,
  motivo_rem varchar(1) null default '',
  id_direccion_entrega int null,
  primary key (tcomp_in_s, ncomp_in_s)
);
create table sta20 (
  filler varchar(20) null default '',
  tcomp_in_s varchar(2) not null,
  ncomp_in_s varchar(8) not null,
  n_rengl_s int not null,
  cod_articu varchar(15) null default '',
  cod_deposi varchar(2) null default '',
  tipo_mov varchar(1) null default 'S',
  cantidad decimal(18,4) null default 0,
  can_equi_v decimal(18,4) null default 1,
  cant_dev decimal(18,4) null default 0,
  cant_oc decimal(18,4) null default 0,
  cant_pend decimal(18,4) null default 0,
  equivalenc decimal(18,4) null default 1,
  fecha_mov datetime null,
  precio decimal(18,4) null default 0,
  precio_rem decimal(18,4) null default 0,
  plista_rem decimal(18,4) null default 0,
  id_medida_stock int null,
  id_medida_ventas int null,
  unidad_medida_seleccionada varchar(1) null default 'V',
  id_medida_stock_2 int null,
  cantidad_2 decimal(18,4) null default 0,
  cant_pend_2 decimal(18,4) null default 0,
  primary key (tcomp_in_s, ncomp_in_s, n_rengl_s)
);
create table sta09 (
  tcomp_in_s varchar(2) not null,
  ncomp_in_s varchar(8) not null,
  n_rengl_s int not null,
  cod_articu varchar(15) not null,
  cod_deposi varchar(2) not null,
  n_partida varchar(20) not null
);
create table gva106 (
  filler varchar(20) null default '',
  tcomp_in_s varchar(2) null default '',
  ncomp_in_s varchar(8) null default '',
  n_rengl_s int null default 0,
  talon_ped int null default 0,
  nro_pedido varchar(14) null default '',
  n_reng_ped int null default 0,
  cant_rem decimal(18,4) null default 0,
  fecha_rem datetime null,
  fecha_ped datetime null,
  cantidad_rem_2 decimal(18,4) null default 0,
  cantidad_pedido decimal(18,4) null default 0,
  cantidad_pedido_2 decimal(18,4) null default 0
);

/* Quotations. */
create table gva08 (
  filler varchar(20) null default '',
  talonario int not null,
  n_cotiz varchar(14) not null,
  cod_clasi1 varchar(6) null default '',
  cod_clasi2 varchar(6) null default '',
  cod_client varchar(6) null default '',
  cod_perdid varchar(6) null default '',
  cod_transp varchar(2) null default '',
  cod_vended varchar(10) null default '',
  cond_vta int null default 0,
  cotiz decimal(18,4) null default 1,
  estado int null default 3,
  fecha_adi1 datetime null,
  fecha_alta datetime null,
  fecha_aut datetime null,
  fecha_emis datetime null,
  fecha_vig datetime null,
  hora_anu varchar(6) null default '',
  hora_aut varchar(4) null default '',
  imp_bonif decimal(18,4) null default 0,
  imp_unidad decimal(18,4) null default 0,
  importe decimal(18,4) null default 0,
  importe_ex decimal(18,4) null default 0,
  importe_fl decimal(18,4) null default 0,
  importe_in decimal(18,4) null default 0,
  importe_iv decimal(18,4) null default 0,
  importe_ot decimal(18,4) null default 0,
  leyenda_1 varchar(60) null default '',
  leyenda_2 varchar(60) null default '',
  leyenda_3 varchar(60) null default '',
  leyenda_4 varchar(60) null default '',
  leyenda_5 varchar(60) null default '',
  mon_cte bit null default 1,
  motivo_anu varchar(30) null default '',
  nro_de_lis int null default 0,
  observa_1 varchar(60) null default '',
  perdida bit null default 0,
  porc_bonif decimal(18,4) null default 0,
  t_cliente varchar(1) null default 'H',
  usuario varchar(30) null default '',
  usuar_aut varchar(30) null default '',
  hora varchar(4) null default '',
  cod_clasif varchar(6) null default '',
  fecha_ingreso datetime null,
  hora_ingreso varchar(6) null default '',
  usuario_ingreso varchar(30) null default '',
  terminal_ingreso varchar(30) null default '',
  id_direccion_entrega int null
);
create table gva09 (
  filler varchar(20) null default '',
  talonario int not null,
  n_cotiz varchar(14) not null,
  nro_rengl int not null,
  cod_articu varchar(15) null default '',
  cant_pend decimal(18,4) null default 0,
  cant_total decimal(18,4) null default 0,
  equival_ve decimal(18,4) null default 1,
  estado int null default 3,
  importe decimal(18,4) null default 0,
  porc_dto decimal(18,4) null default 0,
  precio decimal(18,4) null default 0,
  cod_clasif varchar(6) null default '',
  id_medida_ventas int null,
  id_medida_stock int null,
  unidad_medida_seleccionada varchar(1) null default 'V',
  cod_articu_kit varchar(15) null default '',
  rengl_padr int null default 0,
  precio_adicional_kit decimal(18,4) null default 0,
  promocion bit null default 0,
  precio_lista decimal(18,4) null default 0,
  precio_bonif decimal(18,4) null default 0,
  porc_dto_param decimal(18,4) null default 0,
  fecha_modificacion_precio datetime null,
  id_medida_stock_2 int null,
  cant_pend_2 decimal(18,4) null default 0,
  cant_total_2 decimal(18,4) null default 0
);

/* Treasury. */
create table sba01 (
  cod_cta int not null primary key,
  descripcio varchar(30) not null default '',
  tipo varchar(1) not null default 'O',
  saldo_a_mo decimal(18,4) null default 0,
  saldo_a_un decimal(18,4) null default 0,
  saldo_act decimal(18,4) null default 0
);
create table sba02 (
  id_sba02 int not null unique,
  cod_comp varchar(3) not null primary key,
  descrip varchar(30) not null default '',
  clase int not null default 1,
  concep_asi varchar(30) not null default '',
  cta_habitu int not null default 0
);
create table sba04 (
  id_sba04 int identity(1,1) not null primary key,
  filler varchar(20) null default '',
  n_interno int not null,
  cod_comp varchar(3) null default '',
  n_comp varchar(14) null default '',
  barra int null default 0,
  cerrado bit null default 0,
  clase int null default 1,
  concepto varchar(30) null default '',
  cotizacion decimal(18,4) null default 1,
  exportado bit null default 0,
  externo bit null default 0,
  fecha datetime null,
  fecha_ing datetime null,
  hora_ing varchar(4) null default '',
  pase int null default 0,
  situacion varchar(1) null default '',
  terminal varchar(30) null default '',
  usuario varchar(30) null default '',
  id_sba02 int null,
  total_importe_cte decimal(18,4) null default 0,
  total_importe_ext decimal(18,4) null default 0,
  fecha_emis datetime null,
  cod_gva14 varchar(6) null default '',
  tipo_cod_relacionado varchar(1) null default '',
  cn_astor varchar(1) null default ''
);
create index ix_sba04_interno on sba04 (n_interno);
create table sba05 (
  filler varchar(20) null default '',
  cod_comp varchar(3) not null,
  n_comp varchar(14) not null,
  renglon int not null default 0,
  cod_cta int null default 0,
  barra int null default 0,
  cant_mone decimal(18,4) null default 0,
  cheques decimal(18,4) null default 0,
  clase int null default 1,
  cod_operac varchar(1) null default '',
  conciliado bit null default 0,
  cotiz_mone decimal(18,4) null default 1,
  d_h varchar(1) null default 'D',
  efectivo decimal(18,4) null default 0,
  fecha datetime null,
  fecha_conc datetime null,
  leyenda varchar(30) null default '',
  monto decimal(18,4) null default 0,
  unidades decimal(18,4) null default 0,
  va_directo varchar(1) null default 'N',
  id_sba02 int null,
  cod_gva14 varchar(6) null default '',
  tipo_cod_relacionado varchar(1) null default ''
);
create index ix_sba05_comprobante on sba05 (cod_comp, n_comp);
create table asiento_comprobante_sb (
  id_asiento_comprobante_sb int not null primary key,
  n_interno int null default 0,
  asiento_anulacion varchar(1) null default 'N',
  contabilizado varchar(1) null default 'N',
  transferido_cn varchar(1) null default 'N'
);
create table comprobante_cotizacion_sb (
  id_comprobante_cotizacion_sb int not null primary key,
  id_moneda int null,
  id_tipo_cotizacion int null default 1,
  cotizacion decimal(18,4) null default 1,
  id_sba02 int null,
  n_comp varchar(14) null default '',
  barra varchar(20) null default '0'
);

/* Purchases (lot costs). */
create table cpa04 (
  tcomp_in_c varchar(2) not null,
  ncomp_in_c varchar(8) not null,
  mon_cte bit null default 1,
  cotizacion decimal(18,4) null default 1
);
create table cpa46 (
  tcomp_in_c varchar(2) not null,
  ncomp_in_c varchar(8) not null,
  cod_articu varchar(15) not null,
  precio_pan decimal(18,4) null default 0
);
create table cpa48 (
  tcomp_in_c varchar(2) not null,
  ncomp_in_c varchar(8) not null,
  tcomp_in_s varchar(2) not null,
  ncomp_in_s varchar(8) not null
);

/* Counters behind the identifier procedures. */
create table proveedor_id (
  tabla varchar(128) not null primary key,
  ultimo int not null default 0
);
create table valor_incremental (
  tabla varchar(128) not null,
  campo varchar(128) not null,
  ultimo int not null default 0,
  primary key (tabla, campo)
);
