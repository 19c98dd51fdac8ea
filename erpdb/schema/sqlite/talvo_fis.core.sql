-- Schema TALVO_FIS: companies and the accounting integration's inconsistencies.

CREATE TABLE talvo_fis.empresa (
    codigo_empresa   INTEGER       NOT NULL PRIMARY KEY,
    razao_social     VARCHAR(100),
    nome_fantasia    VARCHAR(60),
    cnpj             VARCHAR(18),
    cidade           VARCHAR(60),
    uf               CHAR(2),
    logotipo         BLOB          -- bitmap image shown in report headers
);

-- Inconsistencies recorded by PKG_INCONSISTENCIA_CONTABIL.GRAVA_INCONSISTENCIA.
CREATE TABLE talvo_fis.inconsistencia_contabilizacao (
    codigo_empresa  INTEGER        NOT NULL,
    data            DATE           NOT NULL,
    chave           INTEGER,
    especie         VARCHAR(60),
    documento       VARCHAR(60),
    descricao_erro  VARCHAR(4000)
);
CREATE INDEX talvo_fis.ix_inconsistencia_data ON inconsistencia_contabilizacao (data, especie);

-- Inconsistencies found by the accounting posting and not yet recorded (the package's state).
CREATE TABLE talvo_fis.inconsistencia_pendente (
    id              INTEGER        PRIMARY KEY,
    codigo_empresa  INTEGER        NOT NULL,
    data            DATE           NOT NULL,
    chave           INTEGER,
    especie         VARCHAR(60),
    documento       VARCHAR(60),
    descricao_erro  VARCHAR(4000)
);
