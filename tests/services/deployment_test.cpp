/*
 * Checks where deployment settings come from and which of them are usable. The Deployment fixture
 * first clears the variables that could override a value, then each test writes files, sets single
 * variables and loads the settings again. ScopedEnvironment records each change, so the process
 * environment is the old one again after the test. The remaining tests check the endpoint and
 * identifier rules that decide whether a configured value is accepted.
 */
#include "platform/deployment/deployment_settings.h"
#include "platform/services/hockey_client.h"
#include "platform/services/https_endpoint.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using deployment::DeploymentSettings;

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
public:
    void set(const char* name, const QByteArray& value)
    {
        // The old state is saved before each change, also when the same name is changed twice.
        saved_.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
        qputenv(name, value);
    }
    void unset(const char* name)
    {
        saved_.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
        qunsetenv(name);
    }
    ~ScopedEnvironment()
    {
        // Restoring runs backwards because a name can be saved more than once. If SetUp unsets a
        // variable holding A and the test then sets it to B, the list holds "A" and then "not
        // set"; undone in reverse, the variable ends as A, while forward order would leave it
        // unset.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            it->wasSet ? qputenv(it->name, it->value) : qunsetenv(it->name);
        }
    }

private:
    struct Saved {
        // Just the pointer is kept, so the name must outlive this object; the tests pass string
        // literals.
        const char* name;
        // qgetenv gives an empty array for an unset variable as well as for an empty one, so this
        // flag is needed to tell them apart.
        bool wasSet;
        QByteArray value;
    };
    std::vector<Saved> saved_;
};

// A variable that a test relies on being absent has to be listed here, or a value from the
// developer's shell would reach the test.
const char* const kVariables[] = {"VELMOR_CRASH_APP_ID",        "VELMOR_CRASH_ENDPOINT",     "VELMOR_ATTRIBUTION_ACCOUNT",
                                  "VELMOR_ATTRIBUTION_SECRET",  "VELMOR_ATTRIBUTION_ENDPOINT", "VELMOR_SUPPORT_URL",
                                  "VELMOR_DEPLOYMENT_FILE"};

class Deployment : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : kVariables) {
            env.unset(name);
        }
    }
    ScopedEnvironment env;
    testsupport::TempDir dir;
};

const QByteArray kFile = R"([crash-reporting]
app-id=ffffffffffffffffffffffffffffffff
endpoint=https://crash.example/upload
[attribution]
account=abc
secret=abcdefghij-0123456789A
endpoint=https://events.example/
[support]
url=https://example.org/help
)";

TEST_F(Deployment, ValuesComeFromTheFileAndEachVariableOverridesOne)
{
    const QString file = dir.write("velmor-deployment.ini", kFile);
    DeploymentSettings read = DeploymentSettings::load(file);
    EXPECT_EQ(read.crashAppId, "ffffffffffffffffffffffffffffffff");
    EXPECT_EQ(read.crashEndpoint, "https://crash.example/upload");
    EXPECT_EQ(read.attributionAccount, "abc");
    EXPECT_EQ(read.attributionSecret, "abcdefghij-0123456789A");
    EXPECT_EQ(read.attributionEndpoint, "https://events.example/");
    EXPECT_EQ(read.supportUrl, "https://example.org/help");

    env.set("VELMOR_ATTRIBUTION_ACCOUNT", "xyz");
    env.set("VELMOR_CRASH_ENDPOINT", ""); // set but empty switches the upload off
    // Loading the same file again shows that the variables are read at each load and win over the
    // file.
    read = DeploymentSettings::load(file);
    EXPECT_EQ(read.attributionAccount, "xyz");
    EXPECT_EQ(read.crashEndpoint, "");
    // A variable that is not set leaves the file's value alone, even when another one of the same
    // section is overridden.
    EXPECT_EQ(read.attributionSecret, "abcdefghij-0123456789A");
}

TEST_F(Deployment, TheNamedFileComesFirstThenTheProgramsFolderThenItsShareFolder)
{
    const QString named = dir.file("named.ini");
    env.set("VELMOR_DEPLOYMENT_FILE", QFile::encodeName(named));
    const QStringList candidates = DeploymentSettings::candidateFiles("/opt/velmor/bin");
    // At least one more candidate follows the three compared below; its path is left open.
    ASSERT_GE(candidates.size(), 4);
    EXPECT_EQ(candidates.mid(0, 3), (QStringList{named, "/opt/velmor/bin/velmor-deployment.ini",
                                                 "/opt/velmor/share/velmor/velmor-deployment.ini"}));

    // A named file that does not exist falls back to the next one.
    dir.write("bin/velmor-deployment.ini", kFile);
    // The variable still points to named.ini, which has not been written yet, so the file in the
    // program's folder is used.
    EXPECT_EQ(DeploymentSettings::locate(dir.file("bin")).attributionAccount, "abc");
    dir.write("named.ini", "[attribution]\naccount=nmd\n");
    EXPECT_EQ(DeploymentSettings::locate(dir.file("bin")).attributionAccount, "nmd");
}

TEST_F(Deployment, WithoutAnyFileOnlyTheEnvironmentCounts)
{
    env.set("VELMOR_DEPLOYMENT_FILE", QFile::encodeName(dir.file("none.ini")));
    env.set("VELMOR_SUPPORT_URL", "https://example.org/s");
    const DeploymentSettings read = DeploymentSettings::locate(dir.file("nothing-here"));
    EXPECT_EQ(read.supportUrl, "https://example.org/s");
    // SetUp removed the variable for the secret, so a value here could only have come from a file.
    EXPECT_TRUE(read.attributionSecret.isEmpty());
}

TEST_F(Deployment, TheShippedFileHoldsPlaceholdersThatSendNothing)
{
    const DeploymentSettings shipped = DeploymentSettings::load(QStringLiteral(PACKAGED_DEPLOYMENT_FILE));
    // The shipped id has a valid form, so the test relies on the refused endpoints below for
    // nothing being sent.
    EXPECT_TRUE(services::HockeyClient::isValidIdentifier(shipped.crashAppId));
    EXPECT_FALSE(services::httpsEndpoint(shipped.crashEndpoint, "crash").has_value());
    EXPECT_FALSE(services::httpsEndpoint(shipped.attributionEndpoint, "attribution").has_value());
    EXPECT_FALSE(shipped.attributionAccount.isEmpty());
    EXPECT_TRUE(shipped.supportUrl.startsWith("https://"));
}

struct EndpointCase {
    const char* configured;
    bool accepted;
};

void PrintTo(const EndpointCase& value, std::ostream* os)
{
    *os << '"' << value.configured << '"';
}

class Endpoint : public ::testing::TestWithParam<EndpointCase> {};

TEST_P(Endpoint, OnlyAnHttpsAddressIsAccepted)
{
    // Only the presence of a result is compared. The table covers blank text, other schemes, a
    // missing host and a missing scheme; the last row shows that surrounding spaces and an
    // explicit port are accepted.
    EXPECT_EQ(services::httpsEndpoint(GetParam().configured, "test").has_value(), GetParam().accepted)
        << GetParam().configured;
}

INSTANTIATE_TEST_SUITE_P(Table, Endpoint,
                         ::testing::Values(EndpointCase{"", false}, EndpointCase{"   ", false},
                                           EndpointCase{"http://events.example/", false},
                                           EndpointCase{"ftp://events.example/", false},
                                           EndpointCase{"https://", false}, EndpointCase{"events.example", false},
                                           EndpointCase{"https://events.example/v1/events", true},
                                           EndpointCase{" https://127.0.0.1:8443/ ", true}));

TEST(CrashIdentifier, IsThirtyTwoHexDigits)
{
    // The four inputs are 32 digits in mixed case, 31 digits, 32 characters ending in a "g", and
    // nothing.
    EXPECT_TRUE(services::HockeyClient::isValidIdentifier("0123456789abcdefABCDEF0123456789"));
    EXPECT_FALSE(services::HockeyClient::isValidIdentifier("0123456789abcdef0123456789abcde"));
    EXPECT_FALSE(services::HockeyClient::isValidIdentifier("0123456789abcdef0123456789abcdeg"));
    EXPECT_FALSE(services::HockeyClient::isValidIdentifier(""));
}

} // namespace
