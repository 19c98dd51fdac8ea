-- Fiscal documents of the freight report: outbound invoices, inbound invoices (returns and
-- freight transport documents) and the supplier records that carry a carrier's bank data.

CREATE TABLE talvo_mat.nota_saida (
  sequencial_nota_saida     INTEGER NOT NULL PRIMARY KEY,
  nota_saida                INTEGER,
  serie                     INTEGER,
  codigo_empresa            INTEGER,
  codigo_cliente            INTEGER,
  sequencial_pedido         INTEGER,
  sequencial_transportadora INTEGER,
  placa_veiculo             VARCHAR(10),
  situacao                  CHAR(1),
  origem                    CHAR(1),
  data_emissao              DATE,
  frete                     NUMERIC(15,2),
  valor_total               NUMERIC(15,2),
  peso_bruto                NUMERIC(15,3)
);
-- The report selects a period of issue dates.
CREATE INDEX talvo_mat.ix_nota_saida_emissao ON nota_saida (data_emissao);
CREATE INDEX talvo_mat.ix_nota_saida_pedido ON nota_saida (sequencial_pedido);

CREATE TABLE talvo_mat.nota_entrada (
  sequencial_nota_entrada   INTEGER NOT NULL PRIMARY KEY,
  nota_entrada              INTEGER,
  serie                     INTEGER,
  codigo_empresa            INTEGER,
  data_emissao              DATE,
  valor_total               NUMERIC(15,2)
);

CREATE TABLE talvo_mat.nota_entrada_documentos (
  id_nota_entrada_documentos INTEGER NOT NULL PRIMARY KEY,
  sequencial_nota_entrada    INTEGER NOT NULL,
  nota_saida_relacionada     INTEGER
);
-- Freight documents registered against an outbound invoice.
CREATE INDEX talvo_mat.ix_nota_entrada_documentos_saida ON nota_entrada_documentos (nota_saida_relacionada, sequencial_nota_entrada);

CREATE TABLE talvo_mat.fornecedor (
  codigo_fornecedor           INTEGER NOT NULL PRIMARY KEY,
  id_entidade                 INTEGER,
  razao_social                VARCHAR(100),
  codigo_banco                VARCHAR(5),
  codigo_agencia              VARCHAR(20),
  digito_agencia              VARCHAR(2),
  conta_corrente_fornecedor   VARCHAR(20),
  digito_conta_corrente       VARCHAR(2)
);
-- A carrier's bank data, looked up once per lot of the freight report: read from the index alone.
CREATE INDEX talvo_mat.ix_fornecedor_entidade ON fornecedor (id_entidade, codigo_banco, codigo_agencia, digito_agencia,
                                                             conta_corrente_fornecedor, digito_conta_corrente);
