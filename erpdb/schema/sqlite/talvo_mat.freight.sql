-- Fiscal documents of the freight report: outbound invoices, inbound invoices (returns and
-- freight transport documents) and the supplier records that carry a carrier's bank data.

CREATE TABLE talvo_mat.nota_saida (
  sequencial_nota_saida     INTEGER PRIMARY KEY,
  nota_saida                INTEGER,
  serie                     INTEGER,
  codigo_empresa            INTEGER,
  codigo_cliente            INTEGER,
  sequencial_pedido         INTEGER,
  sequencial_transportadora INTEGER,
  placa_veiculo             TEXT,
  situacao                  TEXT,
  origem                    TEXT,
  data_emissao              TEXT,
  frete                     NUMERIC,
  valor_total               NUMERIC,
  peso_bruto                NUMERIC
);
-- The report selects a period of issue dates.
CREATE INDEX talvo_mat.ix_nota_saida_emissao ON nota_saida (data_emissao);
CREATE INDEX talvo_mat.ix_nota_saida_pedido ON nota_saida (sequencial_pedido);

CREATE TABLE talvo_mat.nota_entrada (
  sequencial_nota_entrada   INTEGER PRIMARY KEY,
  nota_entrada              INTEGER,
  serie                     INTEGER,
  codigo_empresa            INTEGER,
  data_emissao              TEXT,
  valor_total               NUMERIC
);

CREATE TABLE talvo_mat.nota_entrada_documentos (
  id_nota_entrada_documentos INTEGER PRIMARY KEY,
  sequencial_nota_entrada    INTEGER NOT NULL,
  nota_saida_relacionada     INTEGER
);
-- Freight documents registered against an outbound invoice.
CREATE INDEX talvo_mat.ix_nota_entrada_documentos_saida ON nota_entrada_documentos (nota_saida_relacionada, sequencial_nota_entrada);

CREATE TABLE talvo_mat.fornecedor (
  codigo_fornecedor           INTEGER PRIMARY KEY,
  id_entidade                 INTEGER,
  razao_social                TEXT,
  codigo_banco                TEXT,
  codigo_agencia              TEXT,
  digito_agencia              TEXT,
  conta_corrente_fornecedor   TEXT,
  digito_conta_corrente       TEXT
);
CREATE INDEX talvo_mat.ix_fornecedor_entidade ON fornecedor (id_entidade);
