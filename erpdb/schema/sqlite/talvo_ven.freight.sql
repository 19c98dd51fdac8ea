-- Sales side of the freight report: orders, items, lots, products, shipments and returns.
-- Every object is qualified with its schema: the scripts run with all schemas attached.
-- Dates are ISO text 'YYYY-MM-DD HH:MM:SS'; codes are INTEGER, amounts and weights NUMERIC.

-- Carriers; ID_ENTIDADE links a carrier to its supplier record (bank data) in TALVO_MAT.FORNECEDOR.
CREATE TABLE talvo_ven.transportadora (
  sequencial_transportadora INTEGER NOT NULL PRIMARY KEY,
  razao_social              VARCHAR(100),
  id_entidade               INTEGER
);

CREATE TABLE talvo_ven.embalagem (
  id_embalagem            INTEGER NOT NULL PRIMARY KEY,
  descricao               VARCHAR(100),
  peso                    NUMERIC(15,3)
);

CREATE TABLE talvo_ven.produto (
  sequencial_produto      INTEGER NOT NULL PRIMARY KEY,
  descricao               VARCHAR(100),
  id_embalagem            INTEGER,
  tipo_classificacao      VARCHAR(3),
  embalagem_individual    NUMERIC(15,3),
  quantidade_embalagem    NUMERIC(15,3),
  tara_producao           NUMERIC(15,3)
);

CREATE TABLE talvo_ven.romaneio (
  sequencial_romaneio       INTEGER NOT NULL PRIMARY KEY,
  sequencial_transportadora INTEGER,
  placa_veiculo             VARCHAR(10),
  valor_frete               NUMERIC(15,2),
  data_romaneio             DATE
);
CREATE INDEX talvo_ven.ix_romaneio_transportadora ON romaneio (sequencial_transportadora);

CREATE TABLE talvo_ven.pedido (
  sequencial_pedido       INTEGER NOT NULL PRIMARY KEY,
  numero_pedido           INTEGER,
  codigo_empresa          INTEGER,
  codigo_cliente          INTEGER,
  sequencial_romaneio     INTEGER,
  despesa_adicional       NUMERIC(15,2),
  data_pedido             DATE
);
CREATE INDEX talvo_ven.ix_pedido_romaneio ON pedido (sequencial_romaneio);

CREATE TABLE talvo_ven.item_pedido (
  sequencial_item_pedido  INTEGER NOT NULL PRIMARY KEY,
  sequencial_pedido       INTEGER NOT NULL,
  sequencial_produto      INTEGER,
  modo_embarque           CHAR(1),
  quantidade_peso         NUMERIC(15,3),
  quantidade_faturar      NUMERIC(15,3)
);
-- Items of an order: the invoice reaches its order's items through this. It carries what the freight
-- report reads of an item, so a month's items are read from the index alone.
CREATE INDEX talvo_ven.ix_item_pedido_pedido ON item_pedido (sequencial_pedido, sequencial_produto, modo_embarque,
                                                             quantidade_peso, quantidade_faturar);

CREATE TABLE talvo_ven.item_pedido_lote (
  id_item_pedido_lote     INTEGER NOT NULL PRIMARY KEY,
  sequencial_item_pedido  INTEGER NOT NULL,
  peso                    NUMERIC(15,3)
);
-- Lots of an item with their weight (read from the index alone), and the "item has no lot" test of bulk items.
CREATE INDEX talvo_ven.ix_item_pedido_lote_item ON item_pedido_lote (sequencial_item_pedido, peso);

CREATE TABLE talvo_ven.devolucao_pedido (
  id_devolucao_pedido     INTEGER NOT NULL PRIMARY KEY,
  sequencial_nota_saida   INTEGER NOT NULL,
  tipo_devolucao          CHAR(1)
);
CREATE INDEX talvo_ven.ix_devolucao_pedido_nota ON devolucao_pedido (sequencial_nota_saida, tipo_devolucao);

CREATE TABLE talvo_ven.devolucao_cliente (
  id_devolucao_cliente    INTEGER NOT NULL PRIMARY KEY,
  sequencial_nota_entrada INTEGER
);

CREATE TABLE talvo_ven.devolucao_cliente_nota (
  id_devolucao_cliente_nota INTEGER NOT NULL PRIMARY KEY,
  id_devolucao_cliente      INTEGER NOT NULL,
  sequencial_nota_saida     INTEGER NOT NULL
);
CREATE INDEX talvo_ven.ix_devolucao_cliente_nota_saida ON devolucao_cliente_nota (sequencial_nota_saida, id_devolucao_cliente);
