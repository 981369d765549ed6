// The enum items a DAW is shown, read from a "label=value" or plain list, their count, and
// the range a DAW table gives an enum of plain labels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/dpf/daw_ports.h"

namespace {

struct Item {
    std::string label;
    float value;
    bool operator==(const Item&) const = default;
};

std::vector<Item> itemsOf(const char* list)
{
    std::vector<Item> items;
    daw::forEachEnumItem(list, [&](const daw::EnumItem& item) { items.push_back({item.label, item.value}); });
    return items;
}

TEST(EnumItems, ValuedAndPlainItemsAndOddTexts)
{
    struct Case {
        const char* list;
        std::vector<Item> items;
    };
    const Case cases[] = {
        {"No,Yes", {{"No", 0}, {"Yes", 1}}},
        {"1=0,2=1,None=8", {{"1", 0}, {"2", 1}, {"None", 8}}},
        // A value that is no number counts as its place; the label keeps all before the last '='.
        {"a=x,b=2.5,c=", {{"a", 0}, {"b", 2.5f}, {"c", 2}}},
        {"x=y=3", {{"x=y", 3}}},
        {"inf=inf,nan=nan", {{"inf", 0}, {"nan", 1}}},
        // Empty items are items: a trailing comma ends the list without one.
        {"A,,B,", {{"A", 0}, {"", 1}, {"B", 2}}},
        {"", {}},
        {nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list ? c.list : "(null)");
        EXPECT_EQ(itemsOf(c.list), c.items);
    }
}

TEST(EnumItems, ItemCountIsTheItemsShown)
{
    struct Case {
        const char* list;
        int32_t items;
    };
    const Case cases[] = {
        {"No,Yes", 2},  {"1=0,2=1,None=8", 3}, {"A,,B,", 3}, {",", 1}, {",a", 2},
        {"a,,", 2},     {"single", 1},         {"", 0},      {nullptr, 0},
        {"LP,HP,BP,Notch,EQ Peak,Low Shelf,High Shelf,Custom", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list ? c.list : "(null)");
        EXPECT_EQ(se::listItemCount(c.list), c.items);
        EXPECT_EQ(static_cast<size_t>(se::listItemCount(c.list)), itemsOf(c.list).size());
    }
}

// A DAW table's enum parameter whose row lists plain labels spans exactly their places,
// whatever labels the table shows; valued lists, rows with no list and other pins are
// left to their own ranges.
TEST(EnumItems, TableRangeOfPlainLabelsIsTheirPlaces)
{
    struct Case {
        int32_t data_type;
        const char* list;    // the row's
        const char* labels;  // the table's
        float minimum, maximum;
        bool fits;
    };
    const Case cases[] = {
        {PinEnum, "a,b,c", nullptr, 0, 2, true},
        {PinEnum, "a,b,c", nullptr, 0, 3, false},
        {PinEnum, "a,b,c", nullptr, 0, 1, false},
        {PinEnum, "a,b,c", nullptr, 1, 2, false},
        {PinEnum, "a,b,c", "x,y", 0, 2, true},
        {PinEnum, "a,b,c", "x,y", 0, 1, false},
        {PinEnum, nullptr, "1=0,None=8", 0, 8, true},
        {PinEnum, "a=1,b=5", nullptr, 0, 5, true},
        {PinInt, nullptr, nullptr, 0, 100, true},
        {PinFloat, "a,b", nullptr, -1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.list ? c.list : "(null)") + " / " + (c.labels ? c.labels : "(null)") + " " +
                     std::to_string(c.minimum) + ".." + std::to_string(c.maximum));
        const se::PinRow rows[1] = {{"P", PinInput, c.data_type, 0, "0", c.list}};
        const adapter::DawPin pins[1] = {{.role = adapter::DawRole::Parameter,
                                          .minimum = c.minimum,
                                          .maximum = c.maximum,
                                          .default_value = c.minimum,
                                          .labels = c.labels,
                                          .integer = true}};
        EXPECT_EQ(adapter::tableFits(rows, pins), c.fits);
    }
}

TEST(EnumItems, HostValuesFitTheirPin)
{
    const se::PinRow enum_row{"E", PinInput, PinEnum, 0, "0", "a,b,c"};
    const se::PinRow float_row{"F", PinInput, PinFloat, 0, nullptr, nullptr};
    const adapter::DawPin enum_pin{.role = adapter::DawRole::Parameter, .minimum = 0, .maximum = 2, .default_value = 1};
    const adapter::DawPin float_pin{.role = adapter::DawRole::Parameter, .minimum = -1, .maximum = 1, .default_value = 0.5f};
    EXPECT_EQ(daw::fitValue(enum_row, enum_pin, 1.5f), 2.0f);  // an enum is whole even unmarked
    EXPECT_EQ(daw::fitValue(enum_row, enum_pin, -7.0f), 0.0f);
    EXPECT_EQ(daw::fitValue(float_row, float_pin, 0.25f), 0.25f);
    EXPECT_EQ(daw::fitValue(float_row, float_pin, 3.0f), 1.0f);
    EXPECT_EQ(daw::fitValue(float_row, float_pin, std::nanf("")), 0.5f);
    EXPECT_EQ(daw::fitValue(float_row, float_pin, -INFINITY), -1.0f);
}

}  // namespace
