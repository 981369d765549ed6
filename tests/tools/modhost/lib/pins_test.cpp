// Pin values as the host reads them from the command line and writes them into modules.
#include <gtest/gtest.h>

#include "modhost/pins.h"

using namespace modhost;

namespace {

// Runs text through parsePinValue to a PinValue, then through writePinVariable into plain C++
// variables, and checks both ends. The helper fills in just the name, type and list, so a test
// that writes must first point `variable` at storage of the width that its type calls for. Parsing
// takes a null error pointer, and a refused value comes back empty.
PinInfo pin(int32_t type, const char* list = "")
{
    PinInfo p;
    p.name = "p";
    p.data_type = type;
    p.list = list;
    return p;
}

}  // namespace

TEST(PinValues, EnumsTakeNumbersAndListItems)
{
    // Items without numbers count from 0, so "Mod" is 1; items with "=" carry their own value, so
    // "None" is 8, not its position 2.
    const PinInfo plain = pin(PinEnum, "Amp,Mod");
    const PinInfo valued = pin(PinEnum, "1=0,2=1,None=8");
    EXPECT_EQ(parsePinValue(plain, "Mod", nullptr)->integer, 1);
    EXPECT_EQ(parsePinValue(plain, "0", nullptr)->integer, 0);
    EXPECT_EQ(parsePinValue(valued, "None", nullptr)->integer, 8);
    EXPECT_EQ(parsePinValue(valued, "2", nullptr)->integer, 2);  // a number is the value itself
    EXPECT_EQ(parsePinValue(plain, "-32768", nullptr)->integer, -32768);
    std::string error;
    // An enum is stored in 16 signed bits: -32768 is the lowest that fits, and 32768 is one past
    // the highest.
    EXPECT_FALSE(parsePinValue(plain, "32768", &error));
    EXPECT_FALSE(parsePinValue(plain, "Maybe", &error));
    EXPECT_NE(error.find("Maybe"), std::string::npos);
}

TEST(PinValues, OtherTypes)
{
    EXPECT_EQ(parsePinValue(pin(PinInt), "0xFFD200", nullptr)->integer, 0xFFD200);
    EXPECT_EQ(parsePinValue(pin(PinInt), "-1", nullptr)->integer, -1);
    EXPECT_EQ(parsePinValue(pin(PinInt), "4294967295", nullptr)->integer, -1);  // a colour with the high bit
    // This needs 33 bits, so no 32-bit pattern can stand for it.
    EXPECT_FALSE(parsePinValue(pin(PinInt), "4294967296", nullptr));
    EXPECT_EQ(parsePinValue(pin(PinFloat), "0.5", nullptr)->real, 0.5f);
    EXPECT_FALSE(parsePinValue(pin(PinFloat), "half", nullptr));
    EXPECT_EQ(parsePinValue(pin(PinBool), "yes", nullptr)->integer, 1);
    EXPECT_EQ(parsePinValue(pin(PinBool), "7", nullptr)->integer, 1);
    EXPECT_EQ(parsePinValue(pin(PinText), "a,b,", nullptr)->text, "a,b,");
}

TEST(PinValues, WrittenIntoTheVariableByType)
{
    int16_t e = 0;
    uint8_t b = 0;
    int32_t i = 0;
    float f = 0;
    const char* t = nullptr;
    PinValue v;
    // Wider than 16 bits on purpose: the enum keeps the low half, 0x2345, while the bool becomes 1
    // rather than the low byte 0x45.
    v.integer = 0x12345;
    v.real = 2.5f;
    v.text = "hello";
    PinInfo p = pin(PinEnum);
    p.variable = &e;
    writePinVariable(p, v);
    EXPECT_EQ(e, 0x2345);
    p = pin(PinBool);
    p.variable = &b;
    writePinVariable(p, v);
    EXPECT_EQ(b, 1);
    p = pin(PinInt);
    p.variable = &i;
    writePinVariable(p, v);
    EXPECT_EQ(i, 0x12345);
    p = pin(PinFloat);
    p.variable = &f;
    writePinVariable(p, v);
    EXPECT_EQ(f, 2.5f);
    p = pin(PinText);
    p.variable = &t;
    writePinVariable(p, v);
    EXPECT_STREQ(t, "hello");
}
