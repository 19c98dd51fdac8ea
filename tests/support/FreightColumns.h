#pragma once
// The columns of the sales freight query's result, by name and in order, as the layout reads them: what
// the query's tests expect and what the layout's test rows carry.
#include <QStringList>

namespace freightcolumns {

inline QStringList Columns()
{
    return {"TRANSPORTADORA",
            "SEQUENCIAL_TRANSPORTADORA",
            "RAZAO_SOCIAL_TRANSPORTADORA",
            "EMPRESA",
            "CODIGO_EMPRESA",
            "SEQUENCIAL_ROMANEIO",
            "NUMERO_PEDIDO",
            "NOTA_SAIDA",
            "CLIENTE",
            "CIDADE_CLIENTE",
            "PLACA_VEICULO",
            "VALOR_FRETE",
            "DESPESA_ADICIONAL",
            "PESO_BRUTO",
            "CODIGO_BANCO_TRANSPORTADORA",
            "AGENCIA_TRANSPORTADORA",
            "CONTA_CORRENTE_TRANSPORTADORA",
            "DATA_EMISSAO",
            "SEQUENCIAL_NOTA_SAIDA",
            "PESO_BRUTO_TRANSPORTADORA",
            "PESO_BRUTO_GERAL",
            "CTE_NUMERO_DOCUMENTO",
            "CTE_SERIE",
            "CTE_DATA_EMISSAO",
            "RAZAO_SOCIAL_EMPRESA"};
}

}   // namespace freightcolumns
