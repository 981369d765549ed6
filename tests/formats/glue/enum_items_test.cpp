// The enum items a DAW is shown, read from a "label=value" or plain list.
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

TEST(EnumItems, HostValuesFitTheirPin)
{
    const se::PinRow enum_row{"E", PinInput, PinEnum, 0, "0", "a,b,c"};
    const se::PinRow float_row{"F", PinInput, PinFloat, 0, nullptr, nullptr};
    const adapter::DawPin enum_pin{adapter::DawRole::Parameter, 0, 2, 1, nullptr, nullptr, false};
    const adapter::DawPin float_pin{adapter::DawRole::Parameter, -1, 1, 0.5f, nullptr, nullptr, false};
    EXPECT_EQ(daw::fitValue(enum_row, enum_pin, 1.5f), 2.0f);  // an enum is whole even unmarked
    EXPECT_EQ(daw::fitValue(enum_row, enum_pin, -7.0f), 0.0f);
    EXPECT_EQ(daw::fitValue(float_row, float_pin, 0.25f), 0.25f);
    EXPECT_EQ(daw::fitValue(float_row, float_pin, 3.0f), 1.0f);
    EXPECT_EQ(daw::fitValue(float_row, float_pin, std::nanf("")), 0.5f);
    EXPECT_EQ(daw::fitValue(float_row, float_pin, -INFINITY), -1.0f);
}

}  // namespace
