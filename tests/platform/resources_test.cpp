/*
 * Checks text lookup by key and the choice of a language. Keys in use have to resolve to a text,
 * unknown ones give an empty string and no error, and a language without a match ends at en-US.
 */
#include "common/globals.h"
#include "platform/resources/resource_loader.h"

#include <gtest/gtest.h>

TEST(Localize, EveryKeyOfTheAppHasAnEnglishText)
{
    for (const char* key : {"String12\\Content", "String16\\Content", "String20\\Content", "String36\\Text",
                            "strNoneYet", "strUnpackHere", "strPackHere", "strWorking", "strExtracted",
                            "strConverting", "strErrorEncountered", "strCanceled", "strBack", "strOpenFolder",
                            "strSuccess", "strHasFinished", "strLastArchive"}) {
        // Streams the key because the loop goes on after a failure, so every missing text is named
        // in one run.
        EXPECT_FALSE(Common::Globals::localize(QString::fromUtf8(key)).isEmpty()) << key;
    }
    EXPECT_EQ(Common::Globals::localize("strExtracted"), "Extracted");
}

TEST(Localize, UnknownKeysAndMapsGiveTheEmptyString)
{
    EXPECT_EQ(Common::Globals::localize("strNoSuchKey"), QString());
    EXPECT_EQ(Common::Globals::localize(QString()), QString());
    EXPECT_EQ(resources::ResourceLoader::GetForCurrentView("Other"), nullptr);
}

TEST(Localize, LanguagesFallBackToEnglish)
{
    EXPECT_EQ(resources::ResourceLoader::languageFor(QStringList{"xx-YY"}), "en-US");
    // The underscore form of POSIX locale names has to come back with a hyphen.
    EXPECT_EQ(resources::ResourceLoader::languageFor(QStringList{"en_US"}), "en-US");
}
