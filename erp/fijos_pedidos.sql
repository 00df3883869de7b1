/* Fixed rows for orders posted from devices (codes 8001xx; identifiers equal the code). */
/* A municipal perception of type OT on net + VAT + internal taxes, beside the two IIBB ones. */
insert into gva141 (cod_impues, descripcio) values ('PMUN', 'Tasa municipal');
insert into gva142 (cod_impues, cla_imp_cl, descripcio, orden) values ('PMUN', 'GR', 'Gravado', 3);
insert into gva143 (cod_impues, cod_alicuo, porcentaje) values ('PMUN', 1, 1);
insert into base_calculo_percepcion (id_base_calculo_percepcion, cod_base_calculo_percepcion, descripcion) values (3, 5, 'Neto más IVA más internos');
insert into percepcion_ventas (id_percepcion_ventas, cod_impues, tip_impues, descripcio, min_no_imp, min_impues) values (3, 'PMUN', 'OT', 'Percepción tasa municipal', 0, 0);
insert into percepcion_ventas_alicuota (id_percepcion_ventas_alicuota, id_percepcion_ventas, cod_alicuo, des_alicuo, porcentaje) values (3, 3, 1, 'General 1%', 1);
insert into percepcion_ventas_base_calculo (id_percepcion_ventas, id_base_calculo_percepcion, imp_fijo) values (3, 3, 0);

/* Customers: 800101 registered with both IIBB perceptions; 800102 registered without any; */
/* 800103 monotributo with its own list, condition, discount and carrier; 800104 registered with */
/* IIBB Buenos Aires and the municipal perception; 800105 a final consumer without CUIT. */
insert into gva14 (id_gva14, cod_client, razon_soci, nom_com, domicilio, dir_com, localidad, c_postal, cod_provin, cod_zona, cod_vended, cod_transp, cond_vta, nro_lista, porc_desc, cuit, tipo_doc, iva_l, iva_d, e_mail, telefono_1, fecha_alta, fecha_modi, id_categoria_iva, cod_gva05, cod_gva18, cod_gva23) values (800101, '800101', 'Autoservicio Perceptor S.A.', 'Autoservicio Perceptor', 'Av. Mitre 1200', 'Av. Mitre 1200', 'Avellaneda', '1870', '01', '01', '01', '01', 1, 1, 0, '30-80010101-5', 80, 'S', 'S', 'perceptor@correo.com.ar', '(011) 4201-1200', '20200101', '20200101', 1, '01', '01', '01');
insert into gva14 (id_gva14, cod_client, razon_soci, nom_com, domicilio, dir_com, localidad, c_postal, cod_provin, cod_zona, cod_vended, cod_transp, cond_vta, nro_lista, porc_desc, cuit, tipo_doc, iva_l, iva_d, e_mail, telefono_1, fecha_alta, fecha_modi, id_categoria_iva, cod_gva05, cod_gva18, cod_gva23) values (800102, '800102', 'Distribuidora Mediterránea S.R.L.', 'Distribuidora Mediterránea', 'Bv. San Juan 450', 'Bv. San Juan 450', 'Córdoba', '5000', '03', '05', '01', '01', 2, 1, 0, '30-80010202-3', 80, 'S', 'S', 'mediterranea@correo.com.ar', '(0351) 422-0450', '20200101', '20200101', 1, '05', '03', '01');
insert into gva14 (id_gva14, cod_client, razon_soci, nom_com, domicilio, dir_com, localidad, c_postal, cod_provin, cod_zona, cod_vended, cod_transp, cond_vta, nro_lista, porc_desc, cuit, tipo_doc, iva_l, iva_d, e_mail, telefono_1, fecha_alta, fecha_modi, id_categoria_iva, cod_gva05, cod_gva18, cod_gva23) values (800103, '800103', 'Sosa Ramiro', 'Almacén Don Ramiro', 'Belgrano 77', 'Belgrano 77', 'Quilmes', '1878', '01', '03', '01', '02', 3, 2, 5, '20-80010303-7', 80, 'M', 'N', 'donramiro@correo.com.ar', '(011) 4253-0077', '20200101', '20200101', 6, '03', '01', '01');
insert into gva14 (id_gva14, cod_client, razon_soci, nom_com, domicilio, dir_com, localidad, c_postal, cod_provin, cod_zona, cod_vended, cod_transp, cond_vta, nro_lista, porc_desc, cuit, tipo_doc, iva_l, iva_d, e_mail, telefono_1, fecha_alta, fecha_modi, id_categoria_iva, cod_gva05, cod_gva18, cod_gva23) values (800104, '800104', 'Mayorista del Puerto S.A.', 'Mayorista del Puerto', 'Av. Colón 2300', 'Av. Colón 2300', 'Mar del Plata', '7600', '01', '05', '01', '01', 2, 1, 0, '30-80010404-1', 80, 'S', 'S', 'puerto@correo.com.ar', '(0223) 491-2300', '20200101', '20200101', 1, '05', '01', '01');
insert into gva14 (id_gva14, cod_client, razon_soci, nom_com, domicilio, dir_com, localidad, c_postal, cod_provin, cod_zona, cod_vended, cod_transp, cond_vta, nro_lista, porc_desc, cuit, tipo_doc, iva_l, iva_d, e_mail, telefono_1, fecha_alta, fecha_modi, id_categoria_iva, cod_gva05, cod_gva18, cod_gva23) values (800105, '800105', 'Gómez, Ana', 'Gómez, Ana', 'Rivadavia 5100', 'Rivadavia 5100', 'Caballito', '1406', '00', '01', '01', '01', 1, 1, 0, '', 99, 'S', 'N', 'anagomez@correo.com.ar', '(011) 4902-5100', '20200101', '20200101', 2, '01', '00', '01');
insert into direccion_entrega (id_direccion_entrega, id_gva14, cod_cliente, cod_direccion_entrega, direccion, cod_provincia, localidad, codigo_postal, habitual, habilitado) values (800101, 800101, '800101', 'PRINCIPAL', 'Av. Mitre 1200', '01', 'Avellaneda', '1870', 'S', 'S');
insert into direccion_entrega (id_direccion_entrega, id_gva14, cod_cliente, cod_direccion_entrega, direccion, cod_provincia, localidad, codigo_postal, habitual, habilitado) values (800102, 800102, '800102', 'PRINCIPAL', 'Bv. San Juan 450', '03', 'Córdoba', '5000', 'S', 'S');
insert into direccion_entrega (id_direccion_entrega, id_gva14, cod_cliente, cod_direccion_entrega, direccion, cod_provincia, localidad, codigo_postal, habitual, habilitado) values (800103, 800103, '800103', 'PRINCIPAL', 'Belgrano 77', '01', 'Quilmes', '1878', 'S', 'S');
insert into direccion_entrega (id_direccion_entrega, id_gva14, cod_cliente, cod_direccion_entrega, direccion, cod_provincia, localidad, codigo_postal, habitual, habilitado) values (800104, 800104, '800104', 'PRINCIPAL', 'Av. Colón 2300', '01', 'Mar del Plata', '7600', 'S', 'S');
insert into direccion_entrega (id_direccion_entrega, id_gva14, cod_cliente, cod_direccion_entrega, direccion, cod_provincia, localidad, codigo_postal, habitual, habilitado) values (800105, 800105, '800105', 'PRINCIPAL', 'Rivadavia 5100', '00', 'Caballito', '1406', 'S', 'S');
insert into gva144 (id_direccion_entrega, cod_client, id_percepcion_ventas, id_percepcion_ventas_alicuota, cod_alicuo) values (800101, '800101', 1, 1, 1);
insert into gva144 (id_direccion_entrega, cod_client, id_percepcion_ventas, id_percepcion_ventas_alicuota, cod_alicuo) values (800101, '800101', 2, 2, 1);
insert into gva144 (id_direccion_entrega, cod_client, id_percepcion_ventas, id_percepcion_ventas_alicuota, cod_alicuo) values (800104, '800104', 1, 1, 1);
insert into gva144 (id_direccion_entrega, cod_client, id_percepcion_ventas, id_percepcion_ventas_alicuota, cod_alicuo) values (800104, '800104', 3, 3, 1);

/* Articles: 800101 VAT 21 %; 800102 VAT 10.5 %; 800103 exempt; 800104 VAT 21 % and internal */
/* tax 8 %; 800105 VAT 21 % and a fixed internal tax of 5.00; 800106 sold by the kilogram with */
/* the piece of 2.5 kg as second stock unit; 800107 VAT 21 % without stock row in warehouse 02; */
/* 800108 of profile C (purchases only); 800109 a kit of two 800101 and one 800103. */
insert into sta11 (id_sta11, cod_articu, descripcio, desc_adic, cod_agr, perfil, stock, cod_iva, cod_ii, impuesto_i, id_medida_stock, id_medida_ventas, id_medida_stock_2, lleva_doble_unidad_medida, equivalencia_stock_2, promo_menu) values (800101, '800101', 'Aceite de girasol 1,5 L', 'Fijo pedidos', '01', 'A', 1, 1, 0, 0, 1, 1, null, 0, 0, '');
insert into sta11 (id_sta11, cod_articu, descripcio, desc_adic, cod_agr, perfil, stock, cod_iva, cod_ii, impuesto_i, id_medida_stock, id_medida_ventas, id_medida_stock_2, lleva_doble_unidad_medida, equivalencia_stock_2, promo_menu) values (800102, '800102', 'Harina 000 1 kg', 'Fijo pedidos', '01', 'A', 1, 2, 0, 0, 1, 1, null, 0, 0, '');
insert into sta11 (id_sta11, cod_articu, descripcio, desc_adic, cod_agr, perfil, stock, cod_iva, cod_ii, impuesto_i, id_medida_stock, id_medida_ventas, id_medida_stock_2, lleva_doble_unidad_medida, equivalencia_stock_2, promo_menu) values (800103, '800103', 'Pan lactal 500 g', 'Fijo pedidos', '01', 'A', 1, 3, 0, 0, 1, 1, null, 0, 0, '');
insert into sta11 (id_sta11, cod_articu, descripcio, desc_adic, cod_agr, perfil, stock, cod_iva, cod_ii, impuesto_i, id_medida_stock, id_medida_ventas, id_medida_stock_2, lleva_doble_unidad_medida, equivalencia_stock_2, promo_menu) values (800104, '800104', 'Cerveza rubia 1 L', 'Fijo pedidos', '02', 'A', 1, 1, 10, 0, 1, 1, null, 0, 0, '');
insert into sta11 (id_sta11, cod_articu, descripcio, desc_adic, cod_agr, perfil, stock, cod_iva, cod_ii, impuesto_i, id_medida_stock, id_medida_ventas, id_medida_stock_2, lleva_doble_unidad_medida, equivalencia_stock_2, promo_menu) values (800105, '800105', 'Bebida energizante 473 ml', 'Fijo pedidos', '02', 'A', 1, 1, 12, 5, 1, 1, null, 0, 0, '');
insert into sta11 (id_sta11, cod_articu, descripcio, desc_adic, cod_agr, perfil, stock, cod_iva, cod_ii, impuesto_i, id_medida_stock, id_medida_ventas, id_medida_stock_2, lleva_doble_unidad_medida, equivalencia_stock_2, promo_menu) values (800106, '800106', 'Queso de máquina por kg', 'Fijo pedidos', '07', 'A', 1, 1, 0, 0, 2, 2, 1, 1, 2.5, '');
insert into sta11 (id_sta11, cod_articu, descripcio, desc_adic, cod_agr, perfil, stock, cod_iva, cod_ii, impuesto_i, id_medida_stock, id_medida_ventas, id_medida_stock_2, lleva_doble_unidad_medida, equivalencia_stock_2, promo_menu) values (800107, '800107', 'Detergente 750 ml', 'Fijo pedidos', '03', 'A', 1, 1, 0, 0, 1, 1, null, 0, 0, '');
insert into sta11 (id_sta11, cod_articu, descripcio, desc_adic, cod_agr, perfil, stock, cod_iva, cod_ii, impuesto_i, id_medida_stock, id_medida_ventas, id_medida_stock_2, lleva_doble_unidad_medida, equivalencia_stock_2, promo_menu) values (800108, '800108', 'Film para envolver (insumo)', 'Fijo pedidos', '03', 'C', 1, 1, 0, 0, 1, 1, null, 0, 0, '');
insert into sta11 (id_sta11, cod_articu, descripcio, desc_adic, cod_agr, perfil, stock, cod_iva, cod_ii, impuesto_i, id_medida_stock, id_medida_ventas, id_medida_stock_2, lleva_doble_unidad_medida, equivalencia_stock_2, promo_menu, tipo_promo) values (800109, '800109', 'Combo desayuno', 'Fijo pedidos', '08', 'V', 0, 1, 0, 0, 1, 1, null, 0, 0, 'P', 'K');
insert into sta03 (cod_articu, cod_insumo, cantidad, orden) values ('800109', '800101', 2, 1);
insert into sta03 (cod_articu, cod_insumo, cantidad, orden) values ('800109', '800103', 1, 2);
/* Prices: list 1 net; list 2 with VAT and internal taxes included; list 3 net. */
insert into gva17 (cod_articu, nro_de_lis, precio) values ('800101', 1, 1000);
insert into gva17 (cod_articu, nro_de_lis, precio) values ('800101', 2, 1210);
insert into gva17 (cod_articu, nro_de_lis, precio) values ('800101', 3, 950);
insert into gva17 (cod_articu, nro_de_lis, precio) values ('800102', 1, 500);
insert into gva17 (cod_articu, nro_de_lis, precio) values ('800102', 2, 552.5);
insert into gva17 (cod_articu, nro_de_lis, precio) values ('800102', 3, 480);
insert into gva17 (cod_articu, nro_de_lis, precio) values ('800103', 1, 300);
insert into gva17 (cod_articu, nro_de_lis, precio) values ('800103', 2, 300);
insert into gva17 (cod_articu, nro_de_lis, precio) values ('800103', 3, 290);
insert into gva17 (cod_articu, nro_de_lis, precio) values ('800104', 1, 800);
insert into gva17 (cod_articu, nro_de_lis, precio) values ('800104', 2, 1032);
insert into gva17 (cod_articu, nro_de_lis, precio) values ('800104', 3, 760);
insert into gva17 (cod_articu, nro_de_lis, precio) values ('800105', 1, 400);
insert into gva17 (cod_articu, nro_de_lis, precio) values ('800105', 2, 484);
insert into gva17 (cod_articu, nro_de_lis, precio) values ('800105', 3, 380);
insert into gva17 (cod_articu, nro_de_lis, precio) values ('800106', 1, 6000);
insert into gva17 (cod_articu, nro_de_lis, precio) values ('800106', 2, 7260);
insert into gva17 (cod_articu, nro_de_lis, precio) values ('800106', 3, 5700);
insert into gva17 (cod_articu, nro_de_lis, precio) values ('800107', 1, 700);
insert into gva17 (cod_articu, nro_de_lis, precio) values ('800107', 2, 847);
insert into gva17 (cod_articu, nro_de_lis, precio) values ('800107', 3, 660);
insert into gva17 (cod_articu, nro_de_lis, precio) values ('800109', 1, 2100);
insert into gva17 (cod_articu, nro_de_lis, precio) values ('800109', 2, 2541);
/* Stock in both warehouses, except 800107 in 02; the kit and the profile C article keep none. */
insert into sta19 (cod_articu, cod_deposi, cant_stock, cant_stock_2, cant_comp, cant_comp_2) values ('800101', '01', 500, 0, 0, 0);
insert into sta19 (cod_articu, cod_deposi, cant_stock, cant_stock_2, cant_comp, cant_comp_2) values ('800101', '02', 200, 0, 0, 0);
insert into sta19 (cod_articu, cod_deposi, cant_stock, cant_stock_2, cant_comp, cant_comp_2) values ('800102', '01', 500, 0, 0, 0);
insert into sta19 (cod_articu, cod_deposi, cant_stock, cant_stock_2, cant_comp, cant_comp_2) values ('800102', '02', 200, 0, 0, 0);
insert into sta19 (cod_articu, cod_deposi, cant_stock, cant_stock_2, cant_comp, cant_comp_2) values ('800103', '01', 500, 0, 0, 0);
insert into sta19 (cod_articu, cod_deposi, cant_stock, cant_stock_2, cant_comp, cant_comp_2) values ('800103', '02', 200, 0, 0, 0);
insert into sta19 (cod_articu, cod_deposi, cant_stock, cant_stock_2, cant_comp, cant_comp_2) values ('800104', '01', 500, 0, 0, 0);
insert into sta19 (cod_articu, cod_deposi, cant_stock, cant_stock_2, cant_comp, cant_comp_2) values ('800104', '02', 200, 0, 0, 0);
insert into sta19 (cod_articu, cod_deposi, cant_stock, cant_stock_2, cant_comp, cant_comp_2) values ('800105', '01', 500, 0, 0, 0);
insert into sta19 (cod_articu, cod_deposi, cant_stock, cant_stock_2, cant_comp, cant_comp_2) values ('800105', '02', 200, 0, 0, 0);
insert into sta19 (cod_articu, cod_deposi, cant_stock, cant_stock_2, cant_comp, cant_comp_2) values ('800106', '01', 100, 40, 0, 0);
insert into sta19 (cod_articu, cod_deposi, cant_stock, cant_stock_2, cant_comp, cant_comp_2) values ('800106', '02', 50, 20, 0, 0);
insert into sta19 (cod_articu, cod_deposi, cant_stock, cant_stock_2, cant_comp, cant_comp_2) values ('800107', '01', 300, 0, 0, 0);
/* Perception classes of the taxed articles: both IIBB and the municipal perception. */
insert into sta96 (cod_articu, cod_impues, cla_imp_cl, cod_alicuo) values ('800101', 'IBBA', 'GR', 1);
insert into sta96 (cod_articu, cod_impues, cla_imp_cl, cod_alicuo) values ('800101', 'IBCF', 'GR', 1);
insert into sta96 (cod_articu, cod_impues, cla_imp_cl, cod_alicuo) values ('800101', 'PMUN', 'GR', 1);
insert into sta96 (cod_articu, cod_impues, cla_imp_cl, cod_alicuo) values ('800102', 'IBBA', 'GR', 1);
insert into sta96 (cod_articu, cod_impues, cla_imp_cl, cod_alicuo) values ('800102', 'IBCF', 'GR', 1);
insert into sta96 (cod_articu, cod_impues, cla_imp_cl, cod_alicuo) values ('800102', 'PMUN', 'GR', 1);
insert into sta96 (cod_articu, cod_impues, cla_imp_cl, cod_alicuo) values ('800104', 'IBBA', 'GR', 1);
insert into sta96 (cod_articu, cod_impues, cla_imp_cl, cod_alicuo) values ('800104', 'IBCF', 'GR', 1);
insert into sta96 (cod_articu, cod_impues, cla_imp_cl, cod_alicuo) values ('800104', 'PMUN', 'GR', 1);
insert into sta96 (cod_articu, cod_impues, cla_imp_cl, cod_alicuo) values ('800105', 'IBBA', 'GR', 1);
insert into sta96 (cod_articu, cod_impues, cla_imp_cl, cod_alicuo) values ('800105', 'PMUN', 'GR', 1);
insert into sta96 (cod_articu, cod_impues, cla_imp_cl, cod_alicuo) values ('800106', 'IBBA', 'GR', 1);
insert into sta96 (cod_articu, cod_impues, cla_imp_cl, cod_alicuo) values ('800107', 'IBBA', 'GR', 1);
insert into sta96 (cod_articu, cod_impues, cla_imp_cl, cod_alicuo) values ('800107', 'IBCF', 'GR', 1);
