/*
 * Builds the MARKET and GOODS tables from constant word lists and a seeded number sequence. Both
 * generators take the same course: CreateAndOpen makes an empty table and a record buffer, a
 * Writer fills and appends one record at a time, and Close releases both and settles the result.
 * They share GoodsCatalogue, built once from its own seed, so the goods a market record names are
 * the ones GenerateGoods writes. Writer calls number the fields from 1 in the order of
 * MarketFields or GoodsFields, so lists and calls must change together. In GenerateMarket, moving
 * or adding a random draw changes the values that follow.
 */
#include "MarketGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/paradox/Schema.h"
#include "platform/paradox/TableFile.h"

namespace gendata {
namespace {

// splitmix64: a fixed, portable sequence for a seed (the standard library's
// distributions differ between implementations).
class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    // The state advances by a fixed odd constant, so it passes through all 2^64 values before it
    // repeats; the shifts and multiplications work on a copy and leave the state alone. The
    // unsigned arithmetic is meant to wrap. Unit, Between and Pick take exactly one value each.
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double Unit() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
    // Uniform in [low, high].
    int Between(int low, int high) {
        // The span high - low + 1 is the divisor, so high must not be below low. Between(0, 10)
        // takes the remainder by 11 and gives 0 to 10.
        return low + static_cast<int>(Next() % static_cast<std::uint64_t>(high - low + 1));
    }
    template <typename T, std::size_t N>
    const T& Pick(const T (&items)[N]) {
        // Each entry is equally likely, so repeating a text in a list is how it gets more weight:
        // three of the ten kMarkFlags are the same, which gives that flag about 30 percent of the
        // records.
        return items[Next() % N];
    }

  private:
    std::uint64_t state_;
};

struct Province {
    const char* name;
    const char* zone;
};
// Cities and goods kinds refer to these rows by position, so a row inserted or moved here shifts
// their province unless their indexes are changed too.
constexpr Province kProvinces[] = {
    {"北京", "华北"}, {"天津", "华北"}, {"河北", "华北"},   {"山西", "华北"}, {"内蒙古", "华北"},
    {"辽宁", "东北"}, {"吉林", "东北"}, {"黑龙江", "东北"}, {"上海", "华东"}, {"江苏", "华东"},
    {"浙江", "华东"}, {"安徽", "华东"}, {"福建", "华东"},   {"江西", "华东"}, {"山东", "华东"},
    {"河南", "华中"}, {"湖北", "华中"}, {"湖南", "华中"},   {"广东", "华南"}, {"广西", "华南"},
    {"海南", "华南"}, {"四川", "西南"}, {"贵州", "西南"},   {"云南", "西南"}, {"西藏", "西南"},
    {"陕西", "西北"}, {"甘肃", "西北"}, {"青海", "西北"},   {"宁夏", "西北"}, {"新疆", "西北"},
};

struct City {
    const char* name;
    int province;  // index into kProvinces
};
// The number is the row in kProvinces: 9 is 江苏, which also supplies the zone 华东 for the record.
constexpr City kCities[] = {
    {"南京", 9},  {"苏州", 9},  {"无锡", 9},   {"杭州", 10}, {"宁波", 10}, {"上海", 8},
    {"济南", 14}, {"青岛", 14}, {"广州", 18},  {"深圳", 18}, {"北京", 0},  {"武汉", 16},
    {"成都", 21}, {"重庆", 21}, {"沈阳", 5},   {"大连", 5},  {"郑州", 15}, {"合肥", 11},
    {"福州", 12}, {"天津", 1},  {"石家庄", 2}, {"长沙", 17}, {"西安", 25}, {"南宁", 19},
};

// Competitors: a place word and a trade word make the firm's name.
constexpr const char* kFirmPlaces[] = {"宏达", "东海", "金桥", "裕丰", "恒通", "南方",
                                       "兴隆", "华源", "瑞丰", "利民", "天成", "永安"};
constexpr const char* kFirmTrades[] = {"五金交电公司", "物资贸易中心", "化工供销公司",
                                       "商贸有限公司", "批发市场"};
constexpr const char* kSurnames[] = {"张", "王", "李", "赵", "钱", "孙", "周", "吴",
                                     "郑", "陈", "林", "何", "胡", "徐", "马", "黄"};
constexpr const char* kGivenNames[] = {"志刚", "丽萍", "建华", "永明", "秀英", "振宇",
                                       "小琴", "德胜", "春生", "雅芳", "立新", "玉兰"};

constexpr const char* kMarkFlags[] = {"竞争报价",   "竞争报价", "竞争报价", "批发价格",
                                      "批发价格",   "零售价格", "出厂价格", "进口到岸价",
                                      "出口离岸价", "招标底价"};
constexpr const char* kPayWays[] = {"现款", "支票", "汇票", "托收承付", "赊销"};
constexpr const char* kSupplyWays[] = {"送货上门", "自提", "铁路发运",
                                       "公路发运", "水运", "代办托运"};
constexpr const char* kSources[] = {"报刊杂志", "展销会",   "电话询价", "业务员走访",
                                    "客户反馈", "同行交流", "信息中心"};
struct Reporter {
    const char* name;
    const char* department;
};
constexpr Reporter kReporters[] = {{"周立民", "业务一科"}, {"陈晓红", "市场信息科"},
                                   {"李国强", "业务二科"}, {"吴静", "市场信息科"},
                                   {"孙卫东", "储运科"},   {"郑海燕", "业务一科"}};
constexpr const char* kRemarks[] = {
    "批量大可优惠", "款到发货", "价格含运杂费", "货源紧张", "库存充足", "季节性降价", "", "", ""};
constexpr const char* kExplains[] = {
    "信息经电话核实", "报价为含税价", "运费由买方自理", "随国际行情波动", "", "", "", ""};
constexpr double kDiscounts[] = {0, 0, 0, 0.5, 1, 1.5, 2, 3, 5, 8};
constexpr int kValidDays[] = {15, 30, 30, 60, 90};
constexpr int kDeliveryDays[] = {3, 5, 7, 10, 15, 20, 30, 45};

// Fifty kinds of goods, in the order of their classes; each comes in ten
// models, which makes the 500.
struct GoodsKind {
    const char* name;
    const char* spec;
    const char* unit;
    int origin;  // index into kProvinces
    // Base price of the kind. GoodsCatalogue multiplies it by a factor for each model, from 0.85
    // up to just under 1.40.
    double price;
    // Yearly change as a fraction, compounded: -0.05 multiplies the price by 0.95 a year. It must
    // stay above -1, because GenerateMarket raises 1 + drift to fractional powers.
    double drift;
};
// Rows carry no class of their own; it follows from their position and the counts in
// kGoodsClasses. A row moved across a class boundary takes the other class's name and letters, and
// the compile-time check on the total does not notice.
constexpr GoodsKind kGoodsKinds[] = {
    {"彩色电视机", "54厘米", "台", 21, 2650, -0.05},
    {"大屏幕彩电", "64厘米", "台", 18, 4380, -0.06},
    {"黑白电视机", "31厘米", "台", 9, 560, -0.08},
    {"双门电冰箱", "185升", "台", 11, 2980, -0.03},
    {"单门电冰箱", "150升", "台", 14, 2200, -0.03},
    {"双缸洗衣机", "4.0公斤", "台", 10, 980, -0.02},
    {"全自动洗衣机", "5.0公斤", "台", 9, 2350, -0.04},
    {"窗式空调器", "1.5匹", "台", 18, 3600, -0.02},
    {"分体空调器", "1.5匹冷暖", "台", 18, 5850, -0.04},
    {"录像机", "四磁头", "台", 12, 2800, -0.07},
    {"收录机", "双卡", "台", 18, 420, -0.05},
    {"电风扇", "400毫米", "台", 10, 165, 0.02},
    {"加重自行车", "28型", "辆", 1, 310, 0.04},
    {"轻便自行车", "26型", "辆", 8, 365, 0.03},
    {"家用缝纫机", "JA1-1", "台", 8, 285, 0.02},
    {"三相电动机", "Y132M", "台", 16, 1150, 0.05},
    {"塑料铜芯线", "BV2.5", "卷", 9, 168, 0.09},
    {"电焊机", "BX1-300", "台", 14, 980, 0.04},
    {"手电钻", "6毫米", "把", 8, 185, 0.03},
    {"日光灯管", "40瓦", "支", 10, 4.6, 0.05},
    {"尿素", "含氮46%", "吨", 14, 1650, 0.12},
    {"碳酸氢铵", "含氮17%", "吨", 15, 520, 0.10},
    {"聚氯乙烯树脂", "SG-5", "吨", 1, 8200, 0.06},
    {"高压聚乙烯", "LDPE", "吨", 5, 9800, 0.05},
    {"纯碱", "重质", "吨", 27, 1450, 0.07},
    {"片碱", "96%", "吨", 9, 2600, 0.06},
    {"天然橡胶", "烟片", "吨", 20, 13500, 0.08},
    {"工业硫酸", "98%", "吨", 23, 420, 0.06},
    {"甲醇", "优等品", "吨", 2, 2300, 0.05},
    {"钛白粉", "金红石型", "吨", 21, 14800, 0.04},
    {"硅酸盐水泥", "425号", "吨", 2, 330, 0.09},
    {"矿渣水泥", "325号", "吨", 11, 275, 0.08},
    {"螺纹钢", "Φ20", "吨", 2, 3150, -0.04},
    {"线材", "Φ6.5", "吨", 2, 2850, -0.03},
    {"热轧薄板", "2.0毫米", "吨", 5, 4200, -0.02},
    {"平板玻璃", "3毫米", "箱", 2, 78, 0.05},
    {"胶合板", "三层", "张", 7, 32, 0.06},
    {"红松原木", "二等", "方", 7, 1150, 0.07},
    {"红砖", "标准砖", "千块", 16, 160, 0.08},
    {"纯棉纱", "32支", "吨", 16, 23000, 0.08},
    {"涤纶短纤维", "1.5旦", "吨", 9, 14500, 0.04},
    {"白坯布", "平纹", "米", 14, 4.2, 0.07},
    {"羊毛", "国毛", "吨", 29, 26000, 0.06},
    {"生丝", "20/22", "吨", 10, 185000, 0.03},
    {"白砂糖", "一级", "吨", 19, 4100, 0.09},
    {"晚籼大米", "标一", "吨", 17, 2100, 0.15},
    {"大豆色拉油", "一级", "吨", 7, 8600, 0.11},
    {"小麦面粉", "特一粉", "吨", 15, 1900, 0.12},
    {"玉米", "二等", "吨", 6, 1250, 0.13},
    {"啤酒", "11度", "箱", 14, 38, 0.05},
};
// The model number is printed in two digits and also picks the letter of the spec, A for 1 to J
// for 10.
constexpr int kModels = 10;

// The goods classes with the letters of their goods numbers and the number of
// kinds of each, which follow one another in kGoodsKinds.
struct GoodsClass {
    const char* name;
    const char* letters;
    int kinds;
};
constexpr GoodsClass kGoodsClasses[] = {
    {"家用电器", "JD", 12}, {"五金交电", "WJ", 8}, {"化工原料", "HG", 10},
    {"建筑材料", "JC", 9},  {"纺织原料", "FZ", 5}, {"粮油食品", "SP", 6},
};
// Evaluated at compile time for the check below.
constexpr int KindsInClasses() {
    int kinds = 0;
    for (const GoodsClass& goodsClass : kGoodsClasses) kinds += goodsClass.kinds;
    return kinds;
}
// 12 + 8 + 10 + 9 + 5 + 6 makes the 50 kinds. GoodsCatalogue walks kGoodsKinds by these counts
// without a bounds check of its own, so a larger sum would read past the end and a smaller one
// would drop the last kinds.
static_assert(KindsInClasses() == static_cast<int>(std::size(kGoodsKinds)));

struct QuantityRange {
    const char* unit;
    int low, high;
    // Low and high count steps, not units: 吨 with 20 to 1200 steps of 0.5 gives 10 to 600 tonnes.
    double step;
};
// Every unit used in kGoodsKinds has a row here; a unit without one would be given the range of
// the first row.
constexpr QuantityRange kQuantities[] = {
    {"台", 2, 40, 10}, {"辆", 5, 80, 10},   {"卷", 5, 50, 10},    {"吨", 20, 1200, 0.5},
    {"箱", 2, 40, 50}, {"张", 5, 50, 100},  {"方", 4, 60, 5},     {"米", 4, 100, 500},
    {"把", 2, 50, 10}, {"支", 10, 100, 50}, {"千块", 10, 200, 5},
};

double Round(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

// Prices are quoted to the fen below 100 yuan, to the jiao below 1000 and to
// the yuan above.
double RoundPrice(double price) {
    // The limits are tested on the unrounded price, so 99.996 is still treated as below 100 and
    // comes out as 100.
    if (price < 100) return Round(price, 2);
    if (price < 1000) return Round(price, 1);
    return Round(price, 0);
}

// Fills one reused record buffer and keeps the first engine error. After an error every later call
// does nothing, so callers can write a whole record without checking each field and look at
// status() once. It does not own the handles; Close releases them.
class Writer {
  public:
    Writer(TableHandle table, RecordHandle record) : table_(table), record_(record) {}
    ErrorCode status() const { return status_; }
    void Alpha(int field, const char* text) {
        // An empty text is not written at all: the field stays as Begin left it.
        if (status_ == 0 && text[0] != '\0') status_ = PutAlpha(record_, field, text);
    }
    void Number(int field, double value) {
        if (status_ == 0) status_ = PutDouble(record_, field, value);
    }
    void Date(int field, std::int32_t day) {
        if (status_ == 0) status_ = PutDate(record_, field, day);
    }
    void Short(int field, int value) {
        if (status_ == 0) status_ = PutShort(record_, field, static_cast<std::int16_t>(value));
    }
    void Begin() {
        // The buffer is shared by all records, so it must be emptied before each one; otherwise a
        // field skipped by Alpha would keep the text of the record before.
        if (status_ == 0) status_ = RecordBufferEmpty(record_);
    }
    void Append() {
        if (status_ == 0) status_ = RecordAppend(table_, record_);
    }

  private:
    TableHandle table_;
    RecordHandle record_;
    ErrorCode status_ = 0;
};

// Creates the table `name` with `fields` (replacing any table of that name)
// and opens it with a record buffer.
ErrorCode CreateAndOpen(const char* name, const std::vector<TableField>& fields, TableHandle* table,
                        RecordHandle* record) {
    // Two parallel arrays in field order, as TableCreate takes them. They borrow the pointers held
    // in `fields`.
    std::vector<const char*> names;
    std::vector<const char*> types;
    for (const TableField& field : fields) {
        names.push_back(field.name);
        types.push_back(field.type);
    }
    int exists = 0;
    if (ErrorCode error = TableExists(name, &exists)) return error;
    if (exists != 0) {
        // The old table goes before the new one is created, so a failure further down leaves the
        // caller without it.
        if (ErrorCode error = TableDelete(name)) return error;
    }
    if (ErrorCode error =
            TableCreate(name, static_cast<int>(fields.size()), names.data(), types.data())) {
        return error;
    }
    if (ErrorCode error = TableOpen(name, table, 0, 0)) return error;
    if (ErrorCode error = RecordBufferOpen(*table, record)) {
        // The caller calls Close only after success, so the table opened above has to be closed
        // here. The buffer's error is returned, not the result of this closing.
        TableClose(*table);
        return error;
    }
    return 0;
}

// Closes what CreateAndOpen opened; the first error of `status` and the
// closing is the result.
ErrorCode Close(ErrorCode status, TableHandle table, RecordHandle record) {
    // Both are closed even when `status` already holds an error, the record buffer before the
    // table it was opened on.
    const ErrorCode closedRecord = RecordBufferClose(record);
    const ErrorCode closedTable = TableClose(table);
    if (status == 0) status = closedRecord;
    if (status == 0) status = closedTable;
    return status;
}

}  // namespace

const std::vector<TableField>& MarketFields() {
    // The position in this list is the field number used in GenerateMarket: PRICE is fifth and is
    // written with Number(5, ...). The same list creates the table and feeds MarketSchema, so
    // record size and capacity follow a change made here.
    static const std::vector<TableField> fields = {
        {"MKTNO", "A10"},   {"RPTDATE", "D"},   {"GOODS", "A16"},  {"COMPANY", "A18"},
        {"PRICE", "$"},     {"SPEC", "A14"},    {"UNIT", "A4"},    {"ORIGIN", "A6"},
        {"QTY", "N"},       {"AMOUNT", "$"},    {"AREA", "A4"},    {"PROVINCE", "A6"},
        {"CITY", "A6"},     {"MKTFLAG", "A10"}, {"PAYWAY", "A8"},  {"SUPPLYWAY", "A8"},
        {"OURPRICE", "$"},  {"CMPRATE", "N"},   {"DISCOUNT", "N"}, {"QUOTDATE", "D"},
        {"VALIDDATE", "D"}, {"DELIDAYS", "S"},  {"SOURCE", "A10"}, {"REPORTER", "A8"},
        {"DEPT", "A10"},    {"CONTACT", "A8"},  {"TREND", "A4"},   {"CHKFLAG", "A2"},
        {"REMARK", "A14"},  {"Explain", "A16"},
    };
    return fields;
}

namespace {

platform::paradox::Schema MarketSchema() {
    platform::paradox::Schema schema;
    for (const TableField& field : MarketFields()) {
        platform::paradox::Field f;
        f.name = field.name;
        platform::paradox::ParseTypeText(field.type, &f.type, &f.width);
        schema.fields.push_back(f);
    }
    // Runs after the last field is added, since the layout depends on all of them.
    schema.Layout();
    return schema;
}

}  // namespace

std::uint64_t MarketCapacity() { return platform::paradox::Capacity(MarketSchema()); }
int MarketRecordSize() { return MarketSchema().recordSize; }

const std::vector<TableField>& GoodsFields() {
    static const std::vector<TableField> fields = {
        {"GDNO", "A8"},    {"GDNAME", "A16"},  {"GDSPEC", "A14"}, {"GDUNIT", "A4"},
        {"GDCLASS", "A8"}, {"GDORIGIN", "A6"}, {"GDPRICE", "$"},
    };
    return fields;
}

const std::vector<Goods>& GoodsCatalogue() {
    // Built on the first call and unchanged afterwards, so references and pointers into it stay
    // valid for the rest of the run.
    static const std::vector<Goods> catalogue = [] {
        std::vector<Goods> goods;
        // A fixed seed, separate from GenerateOptions::seed, gives every market the same goods at
        // the same middle prices.
        Random random(0x600D5);
        // Runs on across the classes, while kindInClass starts again at 1 in each: the thirteenth
        // kind is the first of the second class and its first model is numbered WJ0101.
        std::size_t kindIndex = 0;
        for (const GoodsClass& goodsClass : kGoodsClasses) {
            for (int kindInClass = 1; kindInClass <= goodsClass.kinds; ++kindInClass) {
                const GoodsKind& kind = kGoodsKinds[kindIndex++];
                for (int model = 1; model <= kModels; ++model) {
                    char number[16];
                    char name[32];
                    char spec[32];
                    std::snprintf(number, sizeof number, "%s%02d%02d", goodsClass.letters,
                                  kindInClass, model);
                    std::snprintf(name, sizeof name, "%s-%02d", kind.name, model);
                    std::snprintf(spec, sizeof spec, "%s%c型", kind.spec, 'A' + model - 1);
                    // Higher models cost more: model 1 gets 0.85 to 0.95 times the kind's price,
                    // model 10 gets 1.30 to 1.40. The price stays unrounded here and is rounded
                    // when it is written.
                    const double factor = 0.8 + 0.05 * model + 0.1 * random.Unit();
                    goods.push_back({number, name, spec, kind.unit, goodsClass.name,
                                     kProvinces[kind.origin].name, kind.price * factor,
                                     kind.drift});
                }
            }
        }
        return goods;
    }();
    return catalogue;
}

ErrorCode GenerateGoods(const char* tableName) {
    TableHandle table = 0;
    RecordHandle record = 0;
    if (ErrorCode error = CreateAndOpen(tableName, GoodsFields(), &table, &record)) return error;
    // In name order (GB2312 bytes), as the installed GOODS table is.
    std::vector<const Goods*> goods;
    // Pointers are sorted rather than the catalogue itself, whose class order GenerateMarket
    // depends on when it picks goods by index.
    for (const Goods& g : GoodsCatalogue()) goods.push_back(&g);
    std::sort(goods.begin(), goods.end(),
              [](const Goods* a, const Goods* b) { return a->name < b->name; });
    Writer out(table, record);
    for (const Goods* g : goods) {
        out.Begin();
        out.Alpha(1, g->number.c_str());
        out.Alpha(2, g->name.c_str());
        out.Alpha(3, g->spec.c_str());
        out.Alpha(4, g->unit.c_str());
        out.Alpha(5, g->goodsClass.c_str());
        out.Alpha(6, g->origin.c_str());
        out.Number(7, RoundPrice(g->price));
        out.Append();
    }
    return Close(out.status(), table, record);
}

ErrorCode GenerateMarket(const char* tableName, const GenerateOptions& options) {
    TableHandle table = 0;
    RecordHandle record = 0;
    if (ErrorCode error = CreateAndOpen(tableName, MarketFields(), &table, &record)) return error;

    // With 10 years the range starts on 1 January 1987. endDay is the day after the last one,
    // which makes 3653 days including three leap days.
    const int firstYear = 1997 - options.years;
    std::int32_t firstDay = 0;
    std::int32_t endDay = 0;
    DateEncode(1, 1, firstYear, &firstDay);
    DateEncode(1, 1, 1997, &endDay);
    const std::int64_t days = endDay - firstDay;
    // Goods prices hold for this day; drift raises or lowers them on either side of it.
    const double middleDay = firstDay + days / 2.0;

    const std::vector<Goods>& catalogue = GoodsCatalogue();
    // Last quoted price for each goods, by catalogue index; 0 means not quoted yet.
    std::vector<double> lastPrice(catalogue.size(), 0.0);
    constexpr int kFirmCount = static_cast<int>(std::size(kFirmPlaces) * std::size(kFirmTrades));

    Random random(options.seed);
    Writer out(table, record);
    int currentMonth = -1;
    int sequence = 0;
    // Stops at the first engine error. The day is the record's share of the range, rounded down:
    // with 1000000 records over 3653 days, the last one falls on day 3652, which is 31 December
    // 1996. The product i * days is computed in 64 bits.
    for (std::int64_t i = 0; i < options.records && out.status() == 0; ++i) {
        // Dates rise with the record number, so keys and dates are both in order.
        const std::int32_t day =
            firstDay +
            static_cast<std::int32_t>(i * days / std::max<std::int64_t>(options.records, 1));
        int month = 0, dayOfMonth = 0, year = 0;
        DateDecode(day, &month, &dayOfMonth, &year);
        // Year and month make one number that differs for every month, and the starting value -1
        // matches none, so the sequence begins at 1 in the first month and in each new one.
        if (year * 12 + month != currentMonth) {
            currentMonth = year * 12 + month;
            sequence = 0;
        }
        ++sequence;
        char key[16];
        // Two digits each for year and month and six for the sequence fill the ten characters of
        // MKTNO: the first record of January 1987 is 8701000001.
        std::snprintf(key, sizeof key, "%02d%02d%06d", year % 100, month, sequence % 1000000);

        // A few goods are quoted far more often than most.
        const double u = random.Unit();
        const std::size_t goodsIndex =
            std::min(catalogue.size() - 1, static_cast<std::size_t>(catalogue.size() * u * u));
        const Goods& goods = catalogue[goodsIndex];
        // This one draw settles company, city and contact, so a firm has the same ones in every
        // record. Firm 30 takes place 30 % 12 = 6 and trade 30 / 12 = 2, which gives 兴隆化工供销公司, in
        // city 30 % 24 = 6, 济南, with contact 马立新.
        const int firm = random.Between(0, kFirmCount - 1);
        char company[32];
        std::snprintf(company, sizeof company, "%s%s", kFirmPlaces[firm % std::size(kFirmPlaces)],
                      kFirmTrades[firm / std::size(kFirmPlaces)]);
        const City& city = kCities[firm % std::size(kCities)];
        const Province& province = kProvinces[city.province];
        char contact[16];
        std::snprintf(contact, sizeof contact, "%s%s", kSurnames[firm % std::size(kSurnames)],
                      kGivenNames[(firm / 3) % std::size(kGivenNames)]);

        // Years from the middle of the range, negative before it: about -5 to 5 for ten years. A
        // drift of 0.05 thus starts near 0.78 of the middle price, and each quotation then varies
        // by up to 6 percent either way.
        const double years = (day - middleDay) / 365.25;
        const double price = RoundPrice(goods.price * std::pow(1 + goods.drift, years) *
                                        (0.94 + 0.12 * random.Unit()));
        // Compares with the previous quotation of the same goods, whichever firm gave it. Changes
        // within 1 percent, and the first quotation, count as level: after 100, a price of 100.5
        // is level and 101.5 is a rise.
        const char* trend = "持平";
        if (lastPrice[goodsIndex] > 0 && price > lastPrice[goodsIndex] * 1.01) trend = "上涨";
        if (lastPrice[goodsIndex] > 0 && price < lastPrice[goodsIndex] * 0.99) trend = "下跌";
        // Must follow the comparisons above, which need the earlier price.
        lastPrice[goodsIndex] = price;

        const QuantityRange* range = &kQuantities[0];
        for (const QuantityRange& q : kQuantities) {
            if (goods.unit == q.unit) range = &q;
        }
        const double quantity = random.Between(range->low, range->high) * range->step;
        const double ourPrice = RoundPrice(price * (0.92 + 0.16 * random.Unit()));
        // Quoted up to ten days before the report, but not before the range begins.
        const std::int32_t quoted = std::max(firstDay, day - random.Between(0, 10));
        const Reporter& reporter = random.Pick(kReporters);

        out.Begin();
        out.Alpha(1, key);
        out.Date(2, day);
        out.Alpha(3, goods.name.c_str());
        out.Alpha(4, company);
        out.Number(5, price);
        out.Alpha(6, goods.spec.c_str());
        out.Alpha(7, goods.unit.c_str());
        out.Alpha(8, goods.origin.c_str());
        out.Number(9, quantity);
        // Uses the rounded price, so the amount agrees with the price and quantity stored in the
        // record.
        out.Number(10, Round(price * quantity, 2));
        out.Alpha(11, province.zone);
        out.Alpha(12, province.name);
        out.Alpha(13, city.name);
        // Kept in a variable because the way of payment depends on it.
        const char* flag = random.Pick(kMarkFlags);
        out.Alpha(14, flag);
        const bool foreign =
            std::strcmp(flag, "进口到岸价") == 0 || std::strcmp(flag, "出口离岸价") == 0;
        // Import and export prices are paid by 信用证, which is not in kPayWays. No number is drawn
        // for them, so records do not all use the same number of draws.
        out.Alpha(15, foreign ? "信用证" : random.Pick(kPayWays));
        out.Alpha(16, random.Pick(kSupplyWays));
        out.Number(17, ourPrice);
        out.Number(18, Round(price / ourPrice, 4));
        out.Number(19, random.Pick(kDiscounts));
        out.Date(20, quoted);
        // May run past the end of the report dates, by up to 90 days.
        out.Date(21, quoted + random.Pick(kValidDays));
        out.Short(22, random.Pick(kDeliveryDays));
        out.Alpha(23, random.Pick(kSources));
        out.Alpha(24, reporter.name);
        out.Alpha(25, reporter.department);
        out.Alpha(26, contact);
        out.Alpha(27, trend);
        // The last quarter's records are still waiting for their check.
        out.Alpha(28, endDay - day > 92 ? "是" : "");
        out.Alpha(29, random.Pick(kRemarks));
        out.Alpha(30, random.Pick(kExplains));
        out.Append();
        // Reports after records 1, 17, 33 and so on, so the final count may go unreported: 1000000
        // records end with a call for 999985.
        if (options.progress && (i & 15) == 0) options.progress(i + 1);
    }

    return Close(out.status(), table, record);
}

}  // namespace gendata
