-- Schema TALVO: session hand-over rows, users' company permissions, error texts, roles.
-- Every object is qualified with its schema: the scripts run with all schemas attached.
-- Dates are ISO text 'YYYY-MM-DD HH:MM:SS'; codes are whole numbers.

-- Rows the host writes for the module before handing over its connection.
CREATE TABLE talvo.talvo_session (
    name     VARCHAR(100)  NOT NULL,
    c_value  VARCHAR(4000),
    n_value  NUMERIC(15,4),
    d_value  DATE
);
CREATE INDEX talvo.ix_talvo_session_name ON talvo_session (name);

-- Which database user may see which company (TALVO.PERMISSAO_EMPRESA).
CREATE TABLE talvo.usuario_empresa (
    usuario         VARCHAR(30) NOT NULL,
    codigo_empresa  INTEGER     NOT NULL,
    PRIMARY KEY (usuario, codigo_empresa)
);

-- Raw database messages mapped to the texts shown to users (TALVO.PKG_ERRO.MENSAGEM_ERRO):
-- a row applies when its codigo occurs in the raw message; the lowest prioridade wins.
CREATE TABLE talvo.mensagem_erro (
    codigo      VARCHAR(200)  NOT NULL PRIMARY KEY,
    mensagem    VARCHAR(4000) NOT NULL,
    prioridade  INTEGER       NOT NULL DEFAULT 100
);

-- Password-protected roles (SET ROLE ... IDENTIFIED BY ...); only a hash is kept.
CREATE TABLE talvo.papel (
    nome          VARCHAR(30) NOT NULL PRIMARY KEY,
    senha_sha256  VARCHAR(64) NOT NULL
);

INSERT INTO talvo.mensagem_erro (codigo, mensagem, prioridade) VALUES
    ('ORA-00001', 'Registro já cadastrado.', 10),
    ('ORA-01400', 'Campo obrigatório não informado.', 10),
    ('ORA-02291', 'Registro relacionado não encontrado.', 10),
    ('ORA-02292', 'Registro possui dependentes e não pode ser excluído.', 10),
    ('ORA-01017', 'Usuário ou senha inválidos.', 10),
    ('ORA-12541', 'Servidor de banco de dados não encontrado.', 10);
