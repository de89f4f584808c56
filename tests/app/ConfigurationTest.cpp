/*
 * Checks the addresses and keys the program uses for its services, first with the KELVORA
 * variables cleared, so that the built-in values answer, then with some of them set, which must
 * win. The variables are changed before Configuration is asked, and go back to their old state as
 * each test ends.
 */
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "app/Configuration.h"
#include "services/SupabaseService.h"

namespace {

// Sets or clears an environment variable while it lives.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const QByteArray& value)
        : m_name(name)
        , m_old(qgetenv(name))
        , m_had(qEnvironmentVariableIsSet(name))
    {
        // A null array, which `{}` makes, clears the variable; an empty one that is not null goes
        // to qputenv.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedVariable() { m_had ? qputenv(m_name, m_old) : qunsetenv(m_name); }

private:
    // Only the pointer is kept, so the name must outlive this object, as a string literal does.
    const char* m_name;
    QByteArray m_old;
    bool m_had;
};

} // namespace

TEST(ConfigurationTest, BuiltInAddressesAndKeysHaveTheServicesShapes)
{
    const ScopedVariable api("KELVORA_API_URL", {}), auth("KELVORA_AUTH_URL", {}), key("KELVORA_AUTH_KEY", {}),
        analytics("KELVORA_ANALYTICS_URL", {}), analyticsKey("KELVORA_ANALYTICS_KEY", {});
    EXPECT_EQ(Configuration::apiBaseUrl().scheme(), "https");
    EXPECT_EQ(Configuration::authBaseUrl().scheme(), "https");
    EXPECT_EQ(Configuration::analyticsHost().toString().size(), 24);
    EXPECT_EQ(Configuration::analyticsHost().scheme(), "https");
    EXPECT_TRUE(QRegularExpression("^[a-z]{3}_[A-Za-z0-9]{43}$").match(Configuration::analyticsKey()).hasMatch());
    const QString authKey = Configuration::authKey();
    EXPECT_EQ(authKey.size(), 208);
    // Three URL-safe base64 parts joined by dots, the form of a JSON Web Token; its content is not
    // checked.
    EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]+$").match(authKey).hasMatch());
    EXPECT_EQ(SupabaseService::keychainService, "ai.kelvora.supabase.auth");
}

TEST(ConfigurationTest, TheEnvironmentPointsTheProgramElsewhere)
{
    const ScopedVariable auth("KELVORA_AUTH_URL", "http://127.0.0.1:8080/");
    const ScopedVariable key("KELVORA_AUTH_KEY", "local-key");
    EXPECT_EQ(SupabaseService::authUrl(Configuration::authBaseUrl()), QUrl("http://127.0.0.1:8080/auth/v1"));
    EXPECT_EQ(Configuration::authKey(), "local-key");
    // The base keeps its path and the slashes at the joint become one: /base and /batch/ give
    // /base/batch/.
    EXPECT_EQ(Configuration::address(QUrl("http://h/base"), "/batch/"), QUrl("http://h/base/batch/"));
}
