/* Articles offered to the devices (sale or sale-and-purchase profile) with their family, tax rates and units. */
if exists (select * from sysobjects where name = 'v_sta11_movil') drop view v_sta11_movil;
create view v_sta11_movil as
select sta11.cod_articu, sta11.descripcio, sta11.desc_adic, sta11.cod_barra, sta11.sinonimo,
  sta11.cod_agr, coalesce(sta29.nom_agr, '') as nom_agr, sta11.perfil, sta11.usa_esc, sta11.stock,
  sta11.descuento, sta11.equivale_v,
  sta11.cod_iva, coalesce(iva.porcentaje, 0) as porc_iva,
  sta11.cod_ii, coalesce(ii.porcentaje, 0) as porc_ii, sta11.impuesto_i,
  coalesce(medida.sigla_medida, '') as unidad_med, coalesce(medida_ventas.sigla_medida, '') as unidad_ve,
  sta11.lleva_doble_unidad_medida, sta11.equivalencia_stock_2,
  sta11.promo_menu, sta11.tipo_promo, sta11.promodesde, sta11.promohasta
from sta11
  left join sta29 on sta29.cod_agr = sta11.cod_agr
  left join gva41 iva on iva.cod_alicuo = sta11.cod_iva
  left join gva41 ii on ii.cod_alicuo = sta11.cod_ii
  left join medida on medida.id_medida = sta11.id_medida_stock
  left join medida medida_ventas on medida_ventas.id_medida = sta11.id_medida_ventas
where sta11.perfil in ('V', 'A');
