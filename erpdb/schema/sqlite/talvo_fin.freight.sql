-- Customers of the sales orders and invoices.
CREATE TABLE talvo_fin.cliente (
  codigo_cliente          INTEGER PRIMARY KEY,
  razao_social            TEXT,
  cidade                  TEXT,
  uf                      TEXT
);
