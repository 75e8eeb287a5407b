// The English texts of the libraries' result codes: one for every code a library gives a text
// for, and the Czech catalogue turns each back into that library's own text, so that a Czech
// session and the windows say the same.
#include <gtest/gtest.h>

#include <string>

#include "drivers/ResultCodes.h"
#include "platform/TranslationFile.h"
#include "protocol/UnknownCode.h"
#include "service/ResultTexts.h"

namespace {

TEST(ResultTexts, EachLibraryTextHasItsEnglishOneAndTheCatalogueGivesItBack) {
    platform::TranslationFile catalogue;
    ASSERT_TRUE(catalogue.Read(RQ_TEST_LOCALEDIR "/cs/LC_MESSAGES/rq270ctl.mo"));
    int texts = 0;
    for (uint32_t code = 0; code < 100; ++code) {
        const std::string library = drivers::ResultText(code);
        const char* english = ctl::EnglishResultText(code);
        if (library == kUnknownCodeText) {
            EXPECT_EQ(english, nullptr) << code;
            continue;
        }
        ++texts;
        ASSERT_NE(english, nullptr) << code << " " << library;
        const char* czech = catalogue.Find(english);
        ASSERT_NE(czech, nullptr) << english;
        EXPECT_EQ(std::string(czech), library) << code;
    }
    EXPECT_EQ(texts, 25);
    // The adapter's texts, with the library's file put in.
    for (const auto& [english, czech] :
         {std::pair<const char*, const char*>{"unknown error code", kUnknownCodeText},
          {"error initialising the library %s", "chyba inicializace knihovny %s"},
          {"faulty library %s", "chybná knihovna %s"},
          // The LAN library's own text of a request that got no reply.
          {"the module did not answer within the time set (or the LAN converter did not: on the "
           "network the two cannot be told apart)",
           "modul neodpověděl v nastaveném čase (nebo neodpovídá LAN konvertor; po síti to nelze "
           "rozlišit)"}}) {
        ASSERT_NE(catalogue.Find(english), nullptr) << english;
        EXPECT_EQ(std::string(catalogue.Find(english)), czech);
    }
}

}  // namespace
