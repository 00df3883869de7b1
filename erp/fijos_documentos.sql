/* Fixed rows for invoices, delivery notes and quotations posted from devices (codes 8003xx; identifiers equal the code). */
/* Customers of seller 02 charged internal taxes (ii_l S): 800301 registered with a CUIT, condition 3 (three instalments); */
/* 800302 a final consumer without CUIT paying cash. */
insert into gva14 (id_gva14, cod_client, razon_soci, nom_com, domicilio, dir_com, localidad, c_postal, cod_provin, cod_zona, cod_vended, cod_transp, cond_vta, nro_lista, porc_desc, cuit, tipo_doc, iva_l, iva_d, ii_l, e_mail, telefono_1, fecha_alta, fecha_modi, id_categoria_iva, cod_gva05, cod_gva18, cod_gva23) values (800301, '800301', 'Vinoteca del Centro S.R.L.', 'Vinoteca del Centro', 'San Martín 820', 'San Martín 820', 'Rosario', '2000', '12', '03', '02', '01', 3, 1, 0, '30-80030101-2', 80, 'S', 'S', 'S', 'vinoteca@correo.com.ar', '(0341) 421-0820', '20200101', '20200101', 1, '03', '12', '02');
insert into gva14 (id_gva14, cod_client, razon_soci, nom_com, domicilio, dir_com, localidad, c_postal, cod_provin, cod_zona, cod_vended, cod_transp, cond_vta, nro_lista, porc_desc, cuit, tipo_doc, iva_l, iva_d, ii_l, e_mail, telefono_1, fecha_alta, fecha_modi, id_categoria_iva, cod_gva05, cod_gva18, cod_gva23) values (800302, '800302', 'Kiosco La Esquina', 'Kiosco La Esquina', 'Corrientes 3100', 'Corrientes 3100', 'Almagro', '1193', '00', '04', '02', '01', 1, 1, 0, '', 96, 'S', 'N', 'S', 'laesquina@correo.com.ar', '(011) 4862-3100', '20200101', '20200101', 2, '04', '00', '02');
insert into direccion_entrega (id_direccion_entrega, id_gva14, cod_cliente, cod_direccion_entrega, direccion, cod_provincia, localidad, codigo_postal, habitual, habilitado) values (800301, 800301, '800301', 'PRINCIPAL', 'San Martín 820', '12', 'Rosario', '2000', 'S', 'S');
insert into direccion_entrega (id_direccion_entrega, id_gva14, cod_cliente, cod_direccion_entrega, direccion, cod_provincia, localidad, codigo_postal, habitual, habilitado) values (800302, 800302, '800302', 'PRINCIPAL', 'Corrientes 3100', '00', 'Almagro', '1193', 'S', 'S');

/* Articles sold by the box of 12 (equivale_v 12): 800301 VAT 21 %; 800302 VAT 21 % and internal tax 8 %. */
insert into sta11 (id_sta11, cod_articu, descripcio, desc_adic, cod_agr, perfil, stock, cod_iva, cod_ii, impuesto_i, equivale_v, id_medida_stock, id_medida_ventas, id_medida_stock_2, lleva_doble_unidad_medida, equivalencia_stock_2, promo_menu) values (800301, '800301', 'Agua mineral 500 ml caja x 12', 'Fijo documentos', '02', 'A', 1, 1, 0, 0, 12, 1, 1, null, 0, 0, '');
insert into sta11 (id_sta11, cod_articu, descripcio, desc_adic, cod_agr, perfil, stock, cod_iva, cod_ii, impuesto_i, equivale_v, id_medida_stock, id_medida_ventas, id_medida_stock_2, lleva_doble_unidad_medida, equivalencia_stock_2, promo_menu) values (800302, '800302', 'Cerveza lata 473 ml caja x 12', 'Fijo documentos', '02', 'A', 1, 1, 10, 0, 12, 1, 1, null, 0, 0, '');
insert into gva17 (cod_articu, nro_de_lis, precio) values ('800301', 1, 1200);
insert into gva17 (cod_articu, nro_de_lis, precio) values ('800301', 2, 1452);
insert into gva17 (cod_articu, nro_de_lis, precio) values ('800301', 3, 1140);
insert into gva17 (cod_articu, nro_de_lis, precio) values ('800302', 1, 3000);
insert into gva17 (cod_articu, nro_de_lis, precio) values ('800302', 2, 3870);
insert into gva17 (cod_articu, nro_de_lis, precio) values ('800302', 3, 2850);
insert into sta19 (cod_articu, cod_deposi, cant_stock, cant_stock_2, cant_comp, cant_comp_2) values ('800301', '01', 1200, 0, 0, 0);
insert into sta19 (cod_articu, cod_deposi, cant_stock, cant_stock_2, cant_comp, cant_comp_2) values ('800301', '02', 600, 0, 0, 0);
insert into sta19 (cod_articu, cod_deposi, cant_stock, cant_stock_2, cant_comp, cant_comp_2) values ('800302', '01', 1200, 0, 0, 0);
insert into sta19 (cod_articu, cod_deposi, cant_stock, cant_stock_2, cant_comp, cant_comp_2) values ('800302', '02', 600, 0, 0, 0);

/* Invoice series whose numbers the device types: 24 electronic credit invoices (comprobante_credito 1), */
/* 25 tourism invoices (letter T, not bound to a fiscal controller). */
insert into gva43 (id_gva43, talonario, comprob, descrip, tipo, sucursal, edita_nro, doc_electr, cont_fisca, comprobante_credito, destino, renglones) values (24, 24, 'FAC', 'Facturas crédito electrónicas', 'B', 24, 1, 1, 0, 1, 'E', 25);
insert into gva43 (id_gva43, talonario, comprob, descrip, tipo, sucursal, edita_nro, doc_electr, cont_fisca, comprobante_credito, destino, renglones) values (25, 25, 'FAC', 'Facturas turismo dispositivos', 'T', 25, 1, 0, 0, 0, 'I', 25);
