/* The record of device uploads, so that every upload is posted exactly once. */
/* ZRPm_Ingreso: one row per upload as received, with its state: P posting, G posted, E quarantined. */
/* ZRPm_IngresoComp: one row per document posted, written in the document's own transaction; its unique key stops a second posting. */
/* The script runs once, when the stored version is below its own, so the index needs no existence test. */
if not exists (select * from sysobjects where name = 'ZRPm_Ingreso') create table ZRPm_Ingreso (
  id int identity(1,1) not null primary key,
  device_id nvarchar(255) not null,
  tipo varchar(10) not null,
  hash varchar(64) not null,
  sistema nvarchar(255) null default '',
  version nvarchar(255) null default '',
  version_interna int null default 0,
  vendedor nvarchar(255) null default '',
  device nvarchar(255) null default '',
  parte1 nvarchar(max) null,
  parte2 nvarchar(max) null,
  parte3 nvarchar(max) null,
  parte4 nvarchar(max) null,
  recibido datetime null,
  estado char(1) not null default 'P',
  motivo nvarchar(1000) null default '',
  respuesta nvarchar(max) null,
  intentos int not null default 0,
  servidor nvarchar(255) null default '',
  actualizado datetime null
);
create index IX_ZRPm_Ingreso on ZRPm_Ingreso (device_id, tipo, hash);
if not exists (select * from sysobjects where name = 'ZRPm_IngresoComp') create table ZRPm_IngresoComp (
  id int identity(1,1) not null primary key,
  id_ingreso int not null,
  device_id nvarchar(255) not null,
  tipo varchar(10) not null,
  nro_pedido nvarchar(255) not null,
  hash varchar(64) not null,
  cod_client nvarchar(255) null default '',
  fecha datetime null,
  t_comp varchar(10) null default '',
  n_comp nvarchar(50) null default '',
  grabado datetime null,
  constraint UX_ZRPm_IngresoComp unique (device_id, tipo, nro_pedido, hash)
);
