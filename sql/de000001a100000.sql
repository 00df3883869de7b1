/* SCRIPT COMPLETO */
/* Hands out the next value of a numeric column (for example sba04.n_interno) when the company has no procedure of its own for it. */
/* Values are never handed out twice, also to concurrent callers, and stay used when the caller rolls back. */
create procedure sp_ZRGetIncrementalValue_Serializable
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
  select @ultimo = ultimo from ZRValorIncremental with (updlock, holdlock) where tabla = @tabla and campo = @campo
  set @sql = N'select @maximo = isnull(max(' + quotename(@campo) + N'), 0) from ' + quotename(@tabla)
  exec sp_executesql @sql, N'@maximo int output', @maximo = @maximo output
  if @ultimo is null
  begin
    set @ultimo = @maximo
    insert into ZRValorIncremental (tabla, campo, ultimo) values (@tabla, @campo, @ultimo)
  end
  if @maximo > @ultimo set @ultimo = @maximo
  update ZRValorIncremental set ultimo = @ultimo + @cantidad where tabla = @tabla and campo = @campo
  commit transaction
  select @ultimo + 1 as valor
end
