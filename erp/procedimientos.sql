/* The company's identifier procedures: the next free id of a table (its column id_<table>) and the */
/* next value of a numeric column. Values are never handed out twice, also to concurrent callers, */
/* and stay used when the caller rolls back. Run as one script with its batches separated by GO. */
create procedure P_ProviderId_Serializable
  @tabla varchar(128),
  @cantidad int
as
begin
  set nocount on
  declare @ultimo int
  declare @maximo int
  declare @sql nvarchar(600)
  set transaction isolation level serializable
  begin transaction
  select @ultimo = ultimo from proveedor_id with (updlock, holdlock) where tabla = @tabla
  set @sql = N'select @maximo = isnull(max(' + quotename('id_' + @tabla) + N'), 0) from ' + quotename(@tabla)
  exec sp_executesql @sql, N'@maximo int output', @maximo = @maximo output
  if @ultimo is null
  begin
    set @ultimo = @maximo
    insert into proveedor_id (tabla, ultimo) values (@tabla, @ultimo)
  end
  if @maximo > @ultimo set @ultimo = @maximo
  update proveedor_id set ultimo = @ultimo + @cantidad where tabla = @tabla
  commit transaction
  select @ultimo + 1 as id
end
GO
create procedure p_GetIncrementalValue_Serializable
  @tabla varchar(128),
  @campo varchar(128),
  @cantidad int
as
begin
  set nocount on
  declare @ultimo int
  declare @maximo int
  declare @sql nvarchar(600)
  set transaction isolation level serializable
  begin transaction
  select @ultimo = ultimo from valor_incremental with (updlock, holdlock) where tabla = @tabla and campo = @campo
  set @sql = N'select @maximo = isnull(max(' + quotename(@campo) + N'), 0) from ' + quotename(@tabla)
  exec sp_executesql @sql, N'@maximo int output', @maximo = @maximo output
  if @ultimo is null
  begin
    set @ultimo = @maximo
    insert into valor_incremental (tabla, campo, ultimo) values (@tabla, @campo, @ultimo)
  end
  if @maximo > @ultimo set @ultimo = @maximo
  update valor_incremental set ultimo = @ultimo + @cantidad where tabla = @tabla and campo = @campo
  commit transaction
  select @ultimo + 1 as valor
end
GO
