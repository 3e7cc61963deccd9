// Every shared sample archive against its expected answer: the entry list
// from the headers, then every file entry written and hashed.

#include "rar_test_util.h"

#include "formats/error.h"
#include "formats/rar/rar_archive.h"

#include "tests/support/tools.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cctype>
#include <iostream>
#include <map>
#include <set>

namespace {

// Gives a null string when the fixture root is unknown or has no rar/expected directory; the
// callers test for that with isEmpty.
QString rarFixtures()
{
    const QString root = testsupport::fixturesDir();
    return root.isEmpty() || !QDir(root + "/rar/expected").exists() ? QString() : root + "/rar";
}

// gtest asks for the ids while it registers the tests, before a test body can skip. The
// placeholder id keeps the suite from being empty, and the test body turns it into a visible skip.
std::vector<std::string> sampleIds()
{
    std::vector<std::string> ids;
    const QString root = rarFixtures();
    if (root.isEmpty()) {
        ids.emplace_back("fixtures_missing");
        return ids;
    }
    // Sorted by name, so the tests run in the same order whatever the file system returns.
    for (const QString& file : QDir(root + "/expected").entryList({"*.json"}, QDir::Files, QDir::Name)) {
        // Drops the five characters of ".json": "abc.json" becomes "abc".
        ids.push_back(file.chopped(5).toStdString());
    }
    return ids;
}

// A file that cannot be opened and one that is not a JSON object both give an empty object, which
// the test asserts against.
QJsonObject loadExpected(const std::string& id)
{
    QFile file(rarFixtures() + "/expected/" + QString::fromStdString(id) + ".json");
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Keeps an empty password apart from none: "" stays a value, while null or an absent key gives
// nullopt.
std::optional<QString> optionalText(const QJsonValue& value)
{
    if (value.isString()) {
        return value.toString();
    }
    return std::nullopt;
}

class RarFixture : public ::testing::TestWithParam<std::string> {};

TEST_P(RarFixture, ListsAndExtractsAsExpected)
{
    if (GetParam() == "fixtures_missing") {
        GTEST_SKIP() << "shared RAR fixtures not found (VELMOR_FIXTURES_DIR)";
    }
    const QJsonObject expected = loadExpected(GetParam());
    ASSERT_FALSE(expected.isEmpty()) << "cannot read the expected answer of " << GetParam();

    // The order in the list is the volume order, which VolumeSet keeps.
    QStringList paths;
    for (const QJsonValue& file : expected["files"].toArray()) {
        paths << rarFixtures() + "/" + file.toString();
    }
    rartest::VolumeSet volumes = rartest::VolumeSet::fromFiles(paths);

    if (expected["expect"].toString() == "not-recognised") {
        EXPECT_THROW(formats::rar::open(volumes.streams(), {}), formats::Error);
        // A password must not change the verdict. The same streams serve every attempt, so open
        // cannot count on finding them at their start.
        for (const QJsonValue& password : expected["passwords"].toArray()) {
            formats::OpenOptions options;
            options.password = password.toString();
            EXPECT_THROW(formats::rar::open(volumes.streams(), options), formats::Error);
        }
        return;
    }

    EXPECT_TRUE(formats::rar::isRar(*volumes.streams().front()));
    std::unique_ptr<formats::Archive> plain = formats::rar::open(volumes.streams(), {});
    // The flags are hex text, and the lowest bit marks a volume: "0x0101" is 257, and 257 & 1 is
    // 1. Text that does not parse counts as 0.
    const bool volumeFlag
        = expected["archive"]["main_header_flags"].toArray().first().toString().toUInt(nullptr, 16) & 0x0001;
    EXPECT_EQ(plain->isVolume(), volumeFlag);

    const QJsonArray wanted = expected["entries"].toArray();
    const std::vector<formats::Entry>& entries = plain->entries();
    // Must stop the test on a mismatch, since the loops below use one index for both lists.
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(wanted.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const QJsonObject want = wanted[static_cast<qsizetype>(i)].toObject();
        SCOPED_TRACE(want["path"].toString().toStdString());
        // The expected paths use forward slashes, while a key may keep the backslashes stored in
        // the archive.
        EXPECT_EQ(rartest::withSlashes(entries[i].key), want["path"].toString());
        EXPECT_EQ(entries[i].size, want["size"].toInteger());
        EXPECT_EQ(entries[i].isDirectory, want["is_dir"].toBool());
        EXPECT_EQ(entries[i].isEncrypted, want["encrypted"].toBool());
        EXPECT_EQ(entries[i].index, i);
    }

    // One archive per password the entries need; entries that need none are
    // written from the archive opened without one.
    std::map<QString, std::unique_ptr<formats::Archive>> withPassword;
    // Opens an archive the first time its password is asked for and reuses it afterwards. The
    // references stay valid for the whole loop because withPassword owns the archives. They all
    // read through the same streams, so no archive may rely on a position left by an earlier
    // write.
    auto archiveFor = [&](const std::optional<QString>& password) -> formats::Archive& {
        if (!password) {
            return *plain;
        }
        // The lookup inserts a null pointer for a new password, which is the sign that the archive
        // still has to be opened.
        auto& slot = withPassword[*password];
        if (!slot) {
            formats::OpenOptions options;
            options.password = *password;
            slot = formats::rar::open(volumes.streams(), options);
        }
        return *slot;
    };
    const std::optional<QString> archivePassword = optionalText(expected["password"]);

    int checked = 0;
    int skipped = 0;
    std::set<int> missingVersions;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const QJsonObject want = wanted[static_cast<qsizetype>(i)].toObject();
        if (want["is_dir"].toBool()) {
            continue;
        }
        SCOPED_TRACE(want["path"].toString().toStdString());
        // A password for the whole archive goes before one given for the entry.
        const std::optional<QString> password
            = archivePassword ? archivePassword : optionalText(want["password"]);
        formats::Archive& archive = archiveFor(password);
        rartest::HashingOutput out;
        try {
            // The entry is taken from the archive that writes it; its index is the same one
            // because the listing does not depend on the password.
            archive.writeEntry(archive.entries()[i], out);
        } catch (const formats::Error& e) {
            const int version = want["unp_ver"].toInt();
            // Both conditions are needed: if makeDecoder does supply this version, the same
            // message is a real failure and not a skip.
            if (rartest::isMissingDecoder(e.what()) && !rartest::decoderAvailable(version)) {
                ++skipped;
                missingVersions.insert(version);
                continue;
            }
            ADD_FAILURE() << "writing failed: " << e.what();
            continue;
        }
        ++checked;
        EXPECT_EQ(out.length(), static_cast<std::uint64_t>(want["size"].toInteger()));
        EXPECT_EQ(out.sha256Hex(), want["sha256"].toString());
    }
    // A sample with some entries skipped still passes on the others, so the gap is printed. Only
    // when nothing was checked is the whole test marked as skipped.
    if (skipped > 0) {
        std::string versions;
        for (int v : missingVersions) {
            versions += (versions.empty() ? "" : ", ") + std::to_string(v);
        }
        std::cout << "[ SKIPPED  ] " << GetParam() << ": " << skipped << " of " << (skipped + checked)
                  << " file entries, unsupported compression version " << versions << " (decoder not landed)\n";
        if (checked == 0) {
            GTEST_SKIP() << "every file entry needs a decoder that has not landed (version " << versions << ")";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, RarFixture, ::testing::ValuesIn(sampleIds()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             // gtest allows only letters, digits and underscores in these names,
                             // so "a-b" becomes "a_b". The names must also be unique: two ids that
                             // differ only in punctuation would clash.
                             std::string name = info.param;
                             for (char& c : name) {
                                 // isalnum is undefined for negative values, which a plain char
                                 // can hold.
                                 if (!std::isalnum(static_cast<unsigned char>(c))) {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

} // namespace
