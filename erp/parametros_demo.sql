/* Parameters of the demo company, filled after the server's own tables exist. */
/* Seller 01 takes orders on an editable order series, 02 invoices with typed numbers, 03 orders numbered by the server; 04 has no options row. */
update ZRPm_Param set talonario_pedido = 10, cod_transp = '01', cod_deposi = '01', tipo_asiento = '02',
  talonario_a = 20, talonario_b = 21, talonario_c = 22, nro_de_lis = 1,
  typ_pedido = 'pedido.typ', copias_pedido = 1, talonario_remito = 30, typ_remito = 'remito.typ', copias_remito = 1,
  talonario_recibo = 40, cuenta_efectivo = 1, cuenta_cheque = 2,
  cuenta_fondo1 = 3, cuenta_fondo1_desc = 'Transferencia Banco Nación',
  cuenta_fondo2 = 4, cuenta_fondo2_desc = 'Depósito Banco Galicia',
  typ_recibo = 'recibo.typ', copias_recibo = 1, tabla_cliente = 'GVA14', tabla_articulo = 'v_sta11_movil',
  database2 = 'empresa_demo2', campo_formula_cantidad = 'ca_formula_cantidad', campo_dias_cta_cte = 'ca_dias_ctacte',
  cod_perfil = 'CALLE', familia = 1, rango_clientes_nuevos = '900000;999999',
  talonario_cotizacion = 50, typ_cotizacion = 'cotizacion.typ', copias_cotizacion = 1, puerto_tcp = 5000,
  lista_precio_cliente = 1, cliente_vendedor = 1, condicion_venta_cliente = 1, precio_con_iva = 0,
  compromete_stock = 1, clientes_inhabilitados = 0, ocacional = 1, valida_limite_credito_pedido = 1,
  recibo_a_cuenta = 1, mantiene_comp = 1, firma = 0, cliente_nuevo_mayuscula = 1, cliente_nuevo = 1,
  control_stock_negativo_pedido = 0, unidad_medida_2 = '3,7'
where id = 1;
delete from ZRPm_Vendedor;
insert into ZRPm_Vendedor (cod_vended, cod_deposi, listas, talonario_remito, talonario_comp, zonas, clientes_todos, ingreso_comp, cod_perfil, talonario_cotizacion, recibo_edita_fecha, talonarios_recibo, talonario_recibo) values ('01', '01', '1,2', 30, 11, '01,02', 'N', 'N', 'CALLE', 50, 'S', '40,41', 40);
insert into ZRPm_Vendedor (cod_vended, cod_deposi, listas, talonario_remito, talonario_comp, zonas, clientes_todos, ingreso_comp, cod_perfil, talonario_cotizacion, recibo_edita_fecha, talonarios_recibo, talonario_recibo) values ('02', '02', '3', 30, 23, '03,04', 'S', 'S', 'DISTR', 50, 'N', '41', 41);
insert into ZRPm_Vendedor (cod_vended, cod_deposi, listas, talonario_remito, talonario_comp, zonas, clientes_todos, ingreso_comp, cod_perfil, talonario_cotizacion, recibo_edita_fecha, talonarios_recibo, talonario_recibo) values ('03', '01', '', 0, 10, '', 'N', 'N', 'MOSTR', 0, 'N', '', 0);
