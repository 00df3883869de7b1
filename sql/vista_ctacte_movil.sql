/* Pending instalments of the customers' documents with what is still owed on each, for the devices. */
/* cod_vended is the customer's seller, so a device can ask for its own customers only. */
if exists (select * from sysobjects where name = 'v_ctacte_movil') drop view v_ctacte_movil;
create view v_ctacte_movil as
select gva12.cod_client, gva12.t_comp, gva12.n_comp, gva12.estado, gva12.fecha_emis,
  gva46.fecha_vto, gva12.importe, gva46.importe_vt,
  gva46.importe_vt - coalesce(imp.imputacion, 0) as saldo,
  gva14.cod_vended
from gva46
  inner join gva12 on gva12.t_comp = gva46.t_comp and gva12.n_comp = gva46.n_comp
  inner join gva14 on gva14.cod_client = gva12.cod_client
  left join (
    select t_comp, n_comp, fecha_vto, sum(import_can) as imputacion
    from gva07
    group by t_comp, n_comp, fecha_vto ) as imp
    on imp.t_comp = gva46.t_comp and imp.n_comp = gva46.n_comp and imp.fecha_vto = gva46.fecha_vto
where gva46.estado_vto = 'PEN'
  and gva46.importe_vt > 0;
