-- The ERP's routines on PostgreSQL. PostgreSQL has no packages: a package becomes a schema named
-- <owner>_<package> holding its routines (TALVO.PKG_TALVO.GET_EMPRESA -> talvo_pkg_talvo.get_empresa()).
-- Session state (current company, role, NLS call) lives in custom settings of the session (talvo.*),
-- which is what package variables are in the ERP: one value per connection.

CREATE SCHEMA talvo_pkg_talvo;
CREATE SCHEMA talvo_pkg_erro;
CREATE SCHEMA talvo_fis_pkg_inconsistencia_contabil;

-- Oracle's DUAL: one row, so "select <expression> from dual" runs unchanged.
CREATE VIEW public.dual AS SELECT 'X'::varchar(1) AS dummy;

-- The server clock behind SYSDATE: the server's local time to the second, shifted or frozen for tests
-- through the session settings talvo.relogio_deslocamento (seconds) and talvo.relogio_congelado.
CREATE FUNCTION talvo.sysdate() RETURNS timestamp(0)
LANGUAGE plpgsql VOLATILE AS $$
DECLARE
    congelado text := nullif(current_setting('talvo.relogio_congelado', true), '');
    deslocamento bigint := coalesce(nullif(current_setting('talvo.relogio_deslocamento', true), '')::bigint, 0);
BEGIN
    IF congelado IS NOT NULL THEN
        RETURN congelado::timestamp(0);
    END IF;
    RETURN date_trunc('second', clock_timestamp()::timestamp + make_interval(secs => deslocamento));
END $$;

CREATE FUNCTION talvo_pkg_talvo.get_empresa() RETURNS integer
LANGUAGE plpgsql STABLE AS $$
BEGIN
    RETURN coalesce(nullif(current_setting('talvo.empresa', true), '')::integer, 0);
END $$;

CREATE FUNCTION talvo_pkg_talvo.set_empresa(p_empresa numeric) RETURNS void
LANGUAGE plpgsql VOLATILE AS $$
BEGIN
    IF p_empresa IS NULL THEN
        RAISE EXCEPTION 'ORA-20001: Empresa não informada' USING ERRCODE = 'P0001';
    END IF;
    IF NOT EXISTS (SELECT 1 FROM talvo_fis.empresa e WHERE e.codigo_empresa = round(p_empresa)) THEN
        RAISE EXCEPTION 'ORA-20001: Empresa % não cadastrada', round(p_empresa)::bigint USING ERRCODE = 'P0001';
    END IF;
    PERFORM set_config('talvo.empresa', round(p_empresa)::bigint::text, false);
END $$;

-- The companies the session's user may see. A plain query body: where a statement asks
-- "company IN (SELECT * FROM talvo.empresas_permitidas())" the planner inlines it and estimates the
-- rows it keeps from the table, which it cannot do for a filter calling a function per row.
CREATE FUNCTION talvo.empresas_permitidas() RETURNS SETOF integer
LANGUAGE sql STABLE AS $$
    SELECT ue.codigo_empresa FROM talvo.usuario_empresa ue WHERE ue.usuario = upper(session_user::text)
$$;

-- 1 when the session's user may see the company, else 0: the same rule, one company at a time.
CREATE FUNCTION talvo.permissao_empresa(p_empresa numeric) RETURNS integer
LANGUAGE sql STABLE AS $$
    SELECT CASE WHEN EXISTS (SELECT 1 FROM talvo.empresas_permitidas() e WHERE e = round(p_empresa))
                THEN 1 ELSE 0 END
$$;

-- The text shown to users for a raw message: the best matching row, else the raw text itself.
CREATE FUNCTION talvo_pkg_erro.mensagem_erro(p_mensagem text) RETURNS text
LANGUAGE plpgsql STABLE AS $$
DECLARE
    texto text;
BEGIN
    IF p_mensagem IS NULL THEN
        RETURN NULL;
    END IF;
    SELECT m.mensagem INTO texto
      FROM talvo.mensagem_erro m
     WHERE strpos(p_mensagem, m.codigo) > 0
     ORDER BY m.prioridade, length(m.codigo) DESC, m.codigo
     LIMIT 1;
    RETURN coalesce(texto, p_mensagem);
END $$;

CREATE FUNCTION talvo.set_nls_parameters() RETURNS void
LANGUAGE plpgsql VOLATILE AS $$
BEGIN
    PERFORM set_config('talvo.nls', '1', false);
END $$;

-- SET ROLE <role> IDENTIFIED BY <password>: the password is checked against the stored hash.
CREATE FUNCTION talvo.set_role(p_papel text, p_senha text) RETURNS void
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
    papel text := upper(p_papel);
    guardado text;
BEGIN
    SELECT p.senha_sha256 INTO guardado FROM talvo.papel p WHERE p.nome = papel;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'ORA-01919: role ''%'' does not exist', papel USING ERRCODE = 'P0001';
    END IF;
    IF lower(guardado) IS DISTINCT FROM encode(sha256(convert_to(coalesce(p_senha, ''), 'UTF8')), 'hex') THEN
        RAISE EXCEPTION 'ORA-01979: missing or invalid password for role ''%''', papel USING ERRCODE = 'P0001';
    END IF;
    PERFORM set_config('talvo.papel', papel, false);
END $$;
REVOKE ALL ON FUNCTION talvo.set_role(text, text) FROM PUBLIC;

CREATE FUNCTION talvo_fis_pkg_inconsistencia_contabil.grava_inconsistencia() RETURNS void
LANGUAGE plpgsql VOLATILE AS $$
BEGIN
    INSERT INTO talvo_fis.inconsistencia_contabilizacao
           (codigo_empresa, data, chave, especie, documento, descricao_erro)
    SELECT codigo_empresa, data, chave, especie, documento, descricao_erro
      FROM talvo_fis.inconsistencia_pendente
     ORDER BY id;
END $$;

CREATE FUNCTION talvo_fis_pkg_inconsistencia_contabil.zera_inconsistencia() RETURNS void
LANGUAGE plpgsql VOLATILE AS $$
BEGIN
    DELETE FROM talvo_fis.inconsistencia_pendente;
END $$;

-- The names the routines carry on the embedded engine, so that a probe or a statement written for it
-- reads the same state here.
CREATE FUNCTION public.sysdate() RETURNS timestamp(0) LANGUAGE sql VOLATILE AS $$ SELECT talvo.sysdate() $$;
CREATE FUNCTION public.db_user() RETURNS text LANGUAGE sql STABLE AS $$ SELECT session_user::text $$;
CREATE FUNCTION public.talvo_pkg_talvo_get_empresa() RETURNS integer LANGUAGE sql STABLE
    AS $$ SELECT talvo_pkg_talvo.get_empresa() $$;
CREATE FUNCTION public.talvo_pkg_talvo_set_empresa(p numeric) RETURNS void LANGUAGE sql VOLATILE
    AS $$ SELECT talvo_pkg_talvo.set_empresa(p) $$;
CREATE FUNCTION public.talvo_permissao_empresa(p numeric) RETURNS integer LANGUAGE sql STABLE
    AS $$ SELECT talvo.permissao_empresa(p) $$;
CREATE FUNCTION public.talvo_pkg_erro_mensagem_erro(p text) RETURNS text LANGUAGE sql STABLE
    AS $$ SELECT talvo_pkg_erro.mensagem_erro(p) $$;
CREATE FUNCTION public.talvo_set_nls_parameters() RETURNS void LANGUAGE sql VOLATILE
    AS $$ SELECT talvo.set_nls_parameters() $$;
CREATE FUNCTION public.talvo_set_role(r text, s text) RETURNS void LANGUAGE sql VOLATILE
    AS $$ SELECT talvo.set_role(r, s) $$;
CREATE FUNCTION public.talvo_fis_pkg_inconsistencia_contabil_grava_inconsistencia() RETURNS void LANGUAGE sql VOLATILE
    AS $$ SELECT talvo_fis_pkg_inconsistencia_contabil.grava_inconsistencia() $$;
CREATE FUNCTION public.talvo_fis_pkg_inconsistencia_contabil_zera_inconsistencia() RETURNS void LANGUAGE sql VOLATILE
    AS $$ SELECT talvo_fis_pkg_inconsistencia_contabil.zera_inconsistencia() $$;

-- Test probe of the session state: 'user', 'role', 'nls', 'empresa'.
CREATE FUNCTION public.erpdb_session(p_chave text) RETURNS text
LANGUAGE plpgsql STABLE AS $$
BEGIN
    CASE lower(p_chave)
        WHEN 'user' THEN RETURN upper(session_user::text);
        WHEN 'role' THEN RETURN coalesce(current_setting('talvo.papel', true), '');
        WHEN 'nls' THEN RETURN coalesce(nullif(current_setting('talvo.nls', true), ''), '0');
        WHEN 'empresa' THEN RETURN talvo_pkg_talvo.get_empresa()::text;
        ELSE RETURN NULL;
    END CASE;
END $$;
