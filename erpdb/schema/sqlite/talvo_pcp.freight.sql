-- Inbound production lots; an order item's lot may carry the lot's measured tare.
CREATE TABLE talvo_pcp.lote_entrada (
  id_lote_entrada         INTEGER NOT NULL PRIMARY KEY,
  id_item_pedido_lote     INTEGER,
  tara_total              NUMERIC(15,3)
);
-- The measured tare of an order item's lot, read from the index alone.
CREATE INDEX talvo_pcp.ix_lote_entrada_item_lote ON lote_entrada (id_item_pedido_lote, tara_total);
