-- Sales side of the freight report: orders, items, lots, products, shipments and returns.
-- Dates are ISO text 'YYYY-MM-DD HH:MM:SS'; codes are INTEGER, amounts and weights NUMERIC.

CREATE TABLE talvo_ven.embalagem (
  id_embalagem            INTEGER PRIMARY KEY,
  descricao               TEXT,
  peso                    NUMERIC
);

CREATE TABLE talvo_ven.produto (
  sequencial_produto      INTEGER PRIMARY KEY,
  descricao               TEXT,
  id_embalagem            INTEGER,
  tipo_classificacao      TEXT,
  embalagem_individual    NUMERIC,
  quantidade_embalagem    NUMERIC,
  tara_producao           NUMERIC
);

CREATE TABLE talvo_ven.romaneio (
  sequencial_romaneio       INTEGER PRIMARY KEY,
  sequencial_transportadora INTEGER,
  placa_veiculo             TEXT,
  valor_frete               NUMERIC,
  data_romaneio             TEXT
);
CREATE INDEX talvo_ven.ix_romaneio_transportadora ON romaneio (sequencial_transportadora);

CREATE TABLE talvo_ven.pedido (
  sequencial_pedido       INTEGER PRIMARY KEY,
  numero_pedido           INTEGER,
  codigo_empresa          INTEGER,
  codigo_cliente          INTEGER,
  sequencial_romaneio     INTEGER,
  despesa_adicional       NUMERIC,
  data_pedido             TEXT
);
CREATE INDEX talvo_ven.ix_pedido_romaneio ON pedido (sequencial_romaneio);

CREATE TABLE talvo_ven.item_pedido (
  sequencial_item_pedido  INTEGER PRIMARY KEY,
  sequencial_pedido       INTEGER NOT NULL,
  sequencial_produto      INTEGER,
  modo_embarque           TEXT,
  quantidade_peso         NUMERIC,
  quantidade_faturar      NUMERIC
);
-- Items of an order: the invoice reaches its order's items through this.
CREATE INDEX talvo_ven.ix_item_pedido_pedido ON item_pedido (sequencial_pedido);

CREATE TABLE talvo_ven.item_pedido_lote (
  id_item_pedido_lote     INTEGER PRIMARY KEY,
  sequencial_item_pedido  INTEGER NOT NULL,
  peso                    NUMERIC
);
-- Lots of an item, and the "item has no lot" test of bulk items.
CREATE INDEX talvo_ven.ix_item_pedido_lote_item ON item_pedido_lote (sequencial_item_pedido);

CREATE TABLE talvo_ven.devolucao_pedido (
  id_devolucao_pedido     INTEGER PRIMARY KEY,
  sequencial_nota_saida   INTEGER NOT NULL,
  tipo_devolucao          TEXT
);
CREATE INDEX talvo_ven.ix_devolucao_pedido_nota ON devolucao_pedido (sequencial_nota_saida, tipo_devolucao);

CREATE TABLE talvo_ven.devolucao_cliente (
  id_devolucao_cliente    INTEGER PRIMARY KEY,
  sequencial_nota_entrada INTEGER
);

CREATE TABLE talvo_ven.devolucao_cliente_nota (
  id_devolucao_cliente_nota INTEGER PRIMARY KEY,
  id_devolucao_cliente      INTEGER NOT NULL,
  sequencial_nota_saida     INTEGER NOT NULL
);
CREATE INDEX talvo_ven.ix_devolucao_cliente_nota_saida ON devolucao_cliente_nota (sequencial_nota_saida, id_devolucao_cliente);
