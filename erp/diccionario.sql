/* Dictionary database of the stand-in ERP, current layout: companies, their server, users and permissions. */
/* An empty server name keeps the server of the configuration. */
create table Server (
  idserver int not null primary key,
  NombreServer varchar(128) not null default ''
);
create table Empresa (
  IDEmpresa int not null primary key,
  NombreEmpresa varchar(60) not null default '',
  NombreBD varchar(128) not null default '',
  Habilita varchar(1) not null default 'S',
  idserver int not null default 1
);
create table Usuario (
  IDUsuario int not null primary key,
  NombreUsuario varchar(30) not null unique,
  NombreCompleto varchar(60) not null default ''
);
create table Permiso (
  IDEmpresa int not null,
  IDUsuario int not null,
  primary key (IDEmpresa, IDUsuario)
);
insert into Server (idserver, NombreServer) values (1, '');
insert into Empresa (IDEmpresa, NombreEmpresa, NombreBD, Habilita, idserver) values (1, 'Distribuidora Demo', 'empresa_demo', 'S', 1);
insert into Empresa (IDEmpresa, NombreEmpresa, NombreBD, Habilita, idserver) values (2, 'Distribuidora Demo Sucursal Norte', 'empresa_demo2', 'S', 1);
insert into Empresa (IDEmpresa, NombreEmpresa, NombreBD, Habilita, idserver) values (3, 'Empresa Discontinuada', 'empresa_baja', 'N', 1);
insert into Usuario (IDUsuario, NombreUsuario, NombreCompleto) values (1, 'admin', 'Administrador');
insert into Usuario (IDUsuario, NombreUsuario, NombreCompleto) values (2, 'ventas', 'Jefe de Ventas');
insert into Permiso (IDEmpresa, IDUsuario) values (1, 1);
insert into Permiso (IDEmpresa, IDUsuario) values (2, 1);
insert into Permiso (IDEmpresa, IDUsuario) values (3, 1);
insert into Permiso (IDEmpresa, IDUsuario) values (1, 2);
