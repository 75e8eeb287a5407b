// The gateway's guards without a network: which clients --allow lets in, what a roles file
// gives each role, and the audit's line and JSON of a write.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <optional>
#include <string>
#include <vector>

#include "gateway/AllowList.h"
#include "gateway/ClientRoles.h"
#include "gateway/WriteAudit.h"

namespace {

using ctl::AllowList;
using ctl::ClientRoles;

bool Allowed(const AllowList& list, const std::string& address) {
    sockaddr_storage storage{};
    if (address.find(':') != std::string::npos) {
        auto& a6 = reinterpret_cast<sockaddr_in6&>(storage);
        a6.sin6_family = AF_INET6;
        // A mistyped address in a table is reported here; the check is not fatal because a
        // function that returns a value cannot use ASSERT.
        EXPECT_EQ(inet_pton(AF_INET6, address.c_str(), &a6.sin6_addr), 1) << address;
    } else {
        auto& a4 = reinterpret_cast<sockaddr_in&>(storage);
        a4.sin_family = AF_INET;
        EXPECT_EQ(inet_pton(AF_INET, address.c_str(), &a4.sin_addr), 1) << address;
    }
    return list.Allows(reinterpret_cast<const sockaddr*>(&storage));
}

TEST(AllowList, LetsInTheClientsOfItsNetworksOnly) {
    struct Case {
        std::vector<std::string> Networks;
        std::string Client;
        bool In;
    };
    const Case cases[] = {
        {{}, "203.0.113.9", true},  // no list: everyone
        {{"127.0.0.1/32"}, "127.0.0.1", true},
        {{"127.0.0.1/32"}, "127.0.0.2", false},
        {{"127.0.0.1"}, "127.0.0.2", false},  // an address alone is /32
        {{"192.168.1.0/24"}, "192.168.1.255", true},
        {{"192.168.1.0/24"}, "192.168.2.1", false},
        {{"10.0.0.0/9"}, "10.127.255.255", true},
        {{"10.0.0.0/9"}, "10.128.0.0", false},
        {{"0.0.0.0/0"}, "198.51.100.1", true},
        {{"10.0.0.0/8", "192.168.7.7"}, "192.168.7.7", true},
        {{"fd00::/8"}, "fd12:3456::1", true},
        {{"fd00::/8"}, "fe80::1", false},
        {{"2001:db8::/32"}, "2001:db8:ffff::1", true},
        {{"2001:db8::/33"}, "2001:db8:8000::1", false},
        {{"::1"}, "::1", true},
        // An IPv4 client on a socket of both families is judged as IPv4.
        {{"127.0.0.1/32"}, "::ffff:127.0.0.1", true},
        {{"::/0"}, "127.0.0.1", false},
        {{"0.0.0.0/0"}, "::2", false},
    };
    for (const Case& c : cases) {
        AllowList list;
        std::string error;
        // Fatal, because a list that missed its network would be empty and let everyone in, which
        // would make the check below meaningless.
        for (const std::string& network : c.Networks)
            ASSERT_TRUE(list.Add(network, error)) << error;
        EXPECT_EQ(Allowed(list, c.Client), c.In) << c.Client;
    }
}

TEST(AllowList, RefusesWhatIsNoNetwork) {
    struct Case {
        std::string Text;
        std::string Said;
    };
    const Case cases[] = {
        {"localhost", "\"localhost\" is not an IPv4 or IPv6 address"},
        {"10.0.0.0/33", "\"33\" is not a prefix length of 0-32"},
        {"fd00::/129", "\"129\" is not a prefix length of 0-128"},
        {"10.0.0.0/", "\"\" is not a prefix length of 0-32"},
        {"10.0.0.0/-1", "\"-1\" is not a prefix length of 0-32"},
        {"192.168.1.7/24",
         "\"192.168.1.7/24\" has bits set after its prefix: the network is "
         "192.168.1.0/24"},
        {"fd00::1/8", "the network is fd00::/8"},
        {"", "\"\" is not an IPv4 or IPv6 address"},
    };
    for (const Case& c : cases) {
        AllowList list;
        std::string error;
        EXPECT_FALSE(list.Add(c.Text, error)) << c.Text;
        EXPECT_NE(error.find(c.Said), std::string::npos) << c.Text << ": " << error;
        // A refused network leaves no trace in the list. An empty list lets everyone in, so a
        // caller has to stop on the error and not carry on with the list.
        EXPECT_TRUE(list.Empty());
    }
}

// Bit n of the mask stands for coil n, so 1u << 31 is the last coil. A client without a role is
// std::nullopt, and its writable mask is 0.
TEST(ClientRoles, WithoutAFileTheOperatorWritesAndEveryoneElseReads) {
    const ClientRoles roles;
    EXPECT_TRUE(roles.MayWrite(std::string("Operator"), 0xFFFFFFFFu));
    EXPECT_TRUE(roles.MayWrite(std::string("Operator"), 1u << 31));
    EXPECT_FALSE(roles.MayWrite(std::string("operator"), 1));  // a role is named exactly
    EXPECT_FALSE(roles.MayWrite(std::string("Viewer"), 1));
    EXPECT_FALSE(roles.MayWrite(std::nullopt, 1));
    EXPECT_EQ(roles.WritableCoils(std::nullopt), 0u);
}

TEST(ClientRoles, AFileGivesEachRoleItsCoils) {
    ClientRoles roles;
    std::string error;
    // The text mixes what a file may hold: comment lines, a comment after an entry, blank lines,
    // indentation and repeated blanks. "write" without a list gives all 32 coils.
    ASSERT_TRUE(
        roles.Parse("# plant roles\n"
                    "Engineer write\n"
                    "  Shift   write 0-7,12   # the pumps and the siren\n"
                    "\n"
                    "Operator read\n"
                    "Maintenance write 31\n",
                    error))
        << error;
    struct Case {
        std::optional<std::string> Role;
        uint32_t Mask;
        bool May;
    };
    // Shift's list 0-7,12 gives the mask 0x000010FF. 0x00001001 asks for coils 0 and 12 and fits,
    // while 0x00000100 asks for coil 8, which lies between the two parts. A role the file does not
    // name may write nothing.
    const Case cases[] = {
        {"Engineer", 0xFFFFFFFFu, true},
        {"Shift", 0x000000FFu, true},
        {"Shift", 0x00001001u, true},
        {"Shift", 0x00000100u, false},
        {"Shift", 0x000001FFu, false},  // one coil outside refuses the whole write
        {"Shift", 0xFFFFFFFFu, false},
        {"Operator", 1, false},  // the file replaces the default
        {"Maintenance", 1u << 31, true},
        {"Maintenance", 1u << 30, false},
        {"Viewer", 1, false},
        {std::nullopt, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(roles.MayWrite(c.Role, c.Mask), c.May)
            << c.Role.value_or("(none)") << " " << c.Mask;
    // The mask prints in the notation it was read from.
    EXPECT_EQ(ctl::CoilList(roles.WritableCoils(std::string("Shift"))), "0-7,12");
}

TEST(ClientRoles, AFileWithAFaultIsRefusedWithItsLine) {
    struct Case {
        std::string Text;
        std::string Said;
    };
    // The coil list has to be one word: in "1 2" the 2 counts as surplus text. A range must ascend
    // and end at 31 or below, and "read" takes no list. A second entry for a role is an error, so
    // neither entry overrides the other.
    const Case cases[] = {
        {"Operator\n", "line 1: \"Operator\" needs \"read\" or \"write\" after it"},
        {"A read\nB writes\n", "line 2: \"B\" needs \"read\" or \"write\" after it"},
        {"A write 0-32\n", "line 1: \"0-32\" is not a list of coils 0-31"},
        {"A write 7-3\n", "\"7-3\" is not a list of coils"},
        {"A write 1,,2\n", "\"1,,2\" is not a list of coils"},
        {"A write 1 2\n", "line 1: more than a role and its rights"},
        {"A read 1\n", "line 1: more than a role and its rights"},
        {"A read\nA write\n", "line 2: the role \"A\" is named twice"},
    };
    for (const Case& c : cases) {
        ClientRoles roles;
        std::string error;
        EXPECT_FALSE(roles.Parse(c.Text, error)) << c.Text;
        EXPECT_NE(error.find(c.Said), std::string::npos) << c.Text << ": " << error;
        // A refused file changes nothing: the defaults stay.
        EXPECT_TRUE(roles.MayWrite(std::string("Operator"), 1));
    }
}

TEST(CoilList, WritesRangesAsARolesFileDoes) {
    // Neighbouring bits join into a range, even just two of them: 0x6 has bits 1 and 2 and gives
    // "1-2", while 0x5 has bits 0 and 2 and gives "0,2". 0x1F0 has bits 4 to 8.
    const std::pair<uint32_t, std::string> cases[] = {
        {0, "none"},  {1, "0"},       {0x80000000u, "31"},     {0xFFFFFFFFu, "0-31"},
        {0x5, "0,2"}, {0x1F0, "4-8"}, {0x800000FFu, "0-7,31"}, {0x6, "1-2"},
    };
    for (const auto& [mask, text] : cases) EXPECT_EQ(ctl::CoilList(mask), text) << mask;
}

TEST(WriteAudit, ALineAndAJsonObjectForEachWrite) {
    ctl::AuditedWrite tls;
    tls.Client = "127.0.0.1:40000";
    tls.Tls = true;
    // The subject holds a real backslash followed by 0A, not a line feed. The audit line prints it
    // unchanged; JSON has to double it.
    tls.Subject = "CN=op\\0A1,O=Plant";
    tls.Role = std::string("Oper\nator");  // a role's bytes never break the line
    tls.Unit = 3;
    tls.Mask = 0x0000000Fu;
    // 0xFFFFFFF5 masked with 0x0000000F leaves 0x00000005, the word both outputs show.
    tls.Values = 0xFFFFFFF5u;  // only the bits of the mask are written
    tls.Result = ctl::AuditedWrite::Outcome::Refused;
    tls.Detail = "the role \"Oper\\x0Aator\" reads only";
    // The line feed in the role comes out as \x0A, so one write stays one line. Detail already
    // carries that escape and is printed as it stands.
    EXPECT_EQ(ctl::AuditLine(tls),
              "audit: write from 127.0.0.1:40000 (subject \"CN=op\\0A1,O=Plant\", role "
              "\"Oper\\x0Aator\"), unit 3, coils 0-3 to 0x00000005 (mask 0x0000000F): refused: "
              "the role \"Oper\\x0Aator\" reads only");
    // JSON uses its own escapes, so the role's line feed becomes \n here. Mask and word are
    // decimal: 15 and 5.
    EXPECT_EQ(ctl::AuditJson(tls, "2027-01-03T10:00:00.000+01:00"),
              "{\"time\": \"2027-01-03T10:00:00.000+01:00\", \"client\": \"127.0.0.1:40000\", "
              "\"tls\": true, \"subject\": \"CN=op\\\\0A1,O=Plant\", \"role\": \"Oper\\nator\", "
              "\"unit\": 3, \"coils\": \"0-3\", \"mask\": 15, \"word\": 5, \"outcome\": "
              "\"refused\", \"detail\": \"the role \\\"Oper\\\\x0Aator\\\" reads only\"}");

    // Subject, role, Result and Detail keep their defaults: the outcome reads "written", the line
    // has no parentheses after the client, and the JSON leaves out the subject, role and detail
    // keys instead of giving them empty. Coil 3 alone is the mask 8.
    ctl::AuditedWrite plain;
    plain.Client = "[::1]:50000";
    plain.Unit = 1;
    plain.Mask = 1u << 3;
    plain.Values = 1u << 3;
    EXPECT_EQ(ctl::AuditLine(plain),
              "audit: write from [::1]:50000, unit 1, coils 3 to 0x00000008 (mask 0x00000008): "
              "written");
    EXPECT_EQ(ctl::AuditJson(plain, "T"),
              "{\"time\": \"T\", \"client\": \"[::1]:50000\", \"tls\": false, \"unit\": 1, "
              "\"coils\": \"3\", \"mask\": 8, \"word\": 8, \"outcome\": \"written\"}");
    // The detail follows the outcome after a colon as soon as there is one; the rest of the line
    // is unchanged.
    plain.Result = ctl::AuditedWrite::Outcome::Failed;
    plain.Detail = "the module did not answer";
    EXPECT_EQ(ctl::AuditLine(plain),
              "audit: write from [::1]:50000, unit 1, coils 3 to 0x00000008 (mask 0x00000008): "
              "failed: the module did not answer");
}

}  // namespace
