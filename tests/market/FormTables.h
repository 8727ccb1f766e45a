// The tables the form, grid and query tests run on, in the working
// directory: a dictionary, CODETRAN, two code tables and RECS, a table with
// a field of every role the form knows and an "Explain" field in the middle.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>

#include "TableBuilder.h"
#include "TestMachine.h"
#include "store/Engine.h"
#include "store/Registry.h"

namespace form_tables {

// Registry slots the tests name their tables by.
constexpr int kRecs = kTableTmpTable;     // RECS
constexpr int kZones = kTableNatiZone;    // ZONES
constexpr int kGoodsTable = kTableGoods;  // GOODS

// RECS, kept positions (from 1) after the skipped Explain field:
//   1 CODE A7 E   2 NAME A8   3 PRICE $   4 QTY N   5 AMOUNT $ A "CDC"
//   (Explain A10)   6 ZONE A4 Z   7 GOOD A8 G "BA0C"   8 SPEC A10 X "CG"
//   9 RATE N P   10 DAYS S   11 SOLD D   12 CHK A2 M
inline const testing_support::TableFields kRecsFields = {
    {"CODE", "A7"},      {"NAME", "A8"}, {"PRICE", "$"}, {"QTY", "N"},    {"AMOUNT", "$"},
    {"ExplainA", "A10"}, {"ZONE", "A4"}, {"GOOD", "A8"}, {"SPEC", "A10"}, {"RATE", "N"},
    {"DAYS", "S"},       {"SOLD", "D"},  {"CHK", "A2"},
};

inline void SetRegistry(int index, const char* name) {
    std::snprintf(TableRegistry[index].name, kTableEntrySize, "%s", name);
}

// Creates every table; `amountFormula` is AMOUNT's formula letters.
inline void MakeFormTables(const char* amountFormula = "CDC") {
    using testing_support::AppendRecords;
    using testing_support::MakeTable;
    SetRegistry(kTableEngCh, "ENGCH");
    SetRegistry(kTableCodeTran, "CODETRAN");
    SetRegistry(kRecs, "RECS");
    SetRegistry(kZones, "ZONES");
    SetRegistry(kGoodsTable, "GOODS");
    MakeTable("ENGCH",
              {{"FLDNAME", "A24"},
               {"FLDROLE", "A1"},
               {"CODETAB", "S"},
               {"FORMULA", "A6"},
               {"CHNAME", "A8"}},
              1);
    AppendRecords("ENGCH", {
                               {"AMOUNT", "A", "0", amountFormula, "金额"},
                               {"CHK", "M", "0", "", "审核"},
                               {"CODE", "E", "0", "", "编号"},
                               {"DAYS", "", "0", "", "天数"},
                               {"ExplainA", "E", "0", "", "说明"},
                               {"GDNAME", "", "0", "", "品名"},
                               {"GDNO", "", "0", "", "货号"},
                               {"GDSPEC", "", "0", "", "规格"},
                               {"GOOD", "G", std::to_string(kGoodsTable), "BA0C", "商品"},
                               {"NAME", "", "0", "", "名称"},
                               {"PRICE", "", "0", "", "单价"},
                               {"QTY", "Y", "0", "", "数量"},
                               {"RATE", "P", "0", "", "让利"},
                               {"SOLD", "", "0", "", "日期"},
                               {"SPEC", "X", std::to_string(kGoodsTable), "CG", "规格型号"},
                               {"ZONE", "Z", std::to_string(kZones), "QQ", "区域"},
                               {"ZONECODE", "", "0", "", "区域代码"},
                               {"ZONENAME", "", "0", "", "区域名称"},
                           });
    MakeTable("CODETRAN", {{"ABBR", "A10"}, {"FULLTEXT", "A40"}}, 1);
    AppendRecords("CODETRAN", {{"nj", "南京"}, {"sz", "一二三四五"}});
    MakeTable("ZONES", {{"ZONENAME", "A4"}, {"ZONECODE", "A2"}});
    AppendRecords("ZONES", {{"华东", "03"}, {"华北", "01"}});
    MakeTable("GOODS", {{"GDNO", "A6"}, {"GDNAME", "A8"}, {"GDSPEC", "A10"}});
    AppendRecords("GOODS", {{"FZ0201", "白坯布", "纯棉平纹"}, {"SP0101", "白砂糖", "一级"}});
    MakeTable("RECS", kRecsFields);
}

}  // namespace form_tables
