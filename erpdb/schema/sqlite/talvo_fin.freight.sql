-- Customers of the sales orders and invoices.
CREATE TABLE talvo_fin.cliente (
  codigo_cliente          INTEGER NOT NULL PRIMARY KEY,
  razao_social            VARCHAR(100),
  cidade                  VARCHAR(100),
  uf                      CHAR(2)
);
