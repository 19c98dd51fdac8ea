// keeps the support archive non-empty
