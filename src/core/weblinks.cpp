/*
 * Gives each web address from a key in the settings or, failing that, a built-in default. The
 * feedback and download pages are the web site's address with another path. The update endpoint
 * asks the environment first, and its scheme is tested only when the request address is made from
 * it.
 */
#include "weblinks.h"

#include "settings.h"

#include <QSettings>

namespace tavri {

namespace {

QUrl configured(const char* key, const char* fallback)
{
    const auto group = open_group(QStringLiteral("Web"));
    const QString value = group->value(QString::fromLatin1(key)).toString().trimmed();
    const QUrl url(value, QUrl::StrictMode);
    // "tavri.dev" without a scheme is a valid relative URL with no host, hence the separate host
    // test.
    if (!value.isEmpty() && url.isValid() && !url.host().isEmpty())
        return url;
    return QUrl(QString::fromLatin1(fallback));
}

QUrl with_path(QUrl url, const QString& path)
{
    url.setPath(path);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

}  // namespace

QUrl update_endpoint()
{
    const QString overridden = qEnvironmentVariable(UPDATE_ENDPOINT_VARIABLE).trimmed();
    // A malformed override does not fall back to the settings: it comes back invalid, and
    // update_request_url() then gives an empty URL.
    if (!overridden.isEmpty())
        return QUrl(overridden, QUrl::StrictMode);
    return configured("Update endpoint", "https://update.tavri.dev");
}

QUrl update_request_url(const QUrl& endpoint)
{
    if (!endpoint.isValid() || endpoint.scheme() != QLatin1String("https") || endpoint.host().isEmpty())
        return QUrl();
    return with_path(endpoint, QStringLiteral("/"));
}

QUrl web_site()
{
    return configured("Web site", "https://tavri.dev");
}

QUrl feedback_page()
{
    return with_path(web_site(), QStringLiteral("/feedback/"));
}

QUrl download_page()
{
    return with_path(web_site(), QStringLiteral("/download/"));
}

QUrl repository_page()
{
    return configured("Repository", "https://github.com/tavri-ide/tavri");
}

QUrl chat_page()
{
    return configured("Chat", "https://t.me/tavri_ide");
}

QUrl donation_page()
{
    return configured("Donation", "https://boosty.to/tavri");
}

}  // namespace tavri
