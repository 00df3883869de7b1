/* Dictionary database of the stand-in ERP, older layout: the same companies, server, users and permissions. */
/* An empty server name keeps the server of the configuration. */
create table ada07 (
  id_servidor int not null primary key,
  desc_servidor varchar(128) not null default ''
);
create table ADA04 (
  ID_EMPRESA int not null primary key,
  NOM_EMPRES varchar(60) not null default '',
  NOMBRE_DB varchar(128) not null default '',
  HABILITADA bit not null default 1,
  id_server int not null default 1
);
create table ADA03 (
  ID_USUARIO int not null primary key,
  NOM_CORTO varchar(30) not null unique,
  DESCRIPCION varchar(60) not null default ''
);
create table ADA06 (
  ID_EMPRESA int not null,
  ID_USUARIO int not null,
  primary key (ID_EMPRESA, ID_USUARIO)
);
insert into ada07 (id_servidor, desc_servidor) values (1, '');
insert into ADA04 (ID_EMPRESA, NOM_EMPRES, NOMBRE_DB, HABILITADA, id_server) values (1, 'Distribuidora Demo', 'empresa_demo', 1, 1);
insert into ADA04 (ID_EMPRESA, NOM_EMPRES, NOMBRE_DB, HABILITADA, id_server) values (2, 'Distribuidora Demo Sucursal Norte', 'empresa_demo2', 1, 1);
insert into ADA04 (ID_EMPRESA, NOM_EMPRES, NOMBRE_DB, HABILITADA, id_server) values (3, 'Empresa Discontinuada', 'empresa_baja', 0, 1);
insert into ADA03 (ID_USUARIO, NOM_CORTO, DESCRIPCION) values (1, 'admin', 'Administrador');
insert into ADA03 (ID_USUARIO, NOM_CORTO, DESCRIPCION) values (2, 'ventas', 'Jefe de Ventas');
insert into ADA06 (ID_EMPRESA, ID_USUARIO) values (1, 1);
insert into ADA06 (ID_EMPRESA, ID_USUARIO) values (2, 1);
insert into ADA06 (ID_EMPRESA, ID_USUARIO) values (3, 1);
insert into ADA06 (ID_EMPRESA, ID_USUARIO) values (1, 2);
