#pragma once
// The product's addresses: the update endpoint, the web site with its feedback and download
// pages, and the pages the About text links to. Each can be changed in the settings group "Web";
// an absent or empty key gives the built-in address.
#include <QString>
#include <QUrl>

namespace tavri {

// The environment variable that names another update endpoint (used by tests and mirrors).
inline constexpr const char* UPDATE_ENDPOINT_VARIABLE = "TAVRI_UPDATE_URL";
// The environment variable naming a PEM file of certificate authorities trusted for the update
// check in addition to the system's (tests trust their own test authority this way).
inline constexpr const char* UPDATE_CA_VARIABLE = "TAVRI_UPDATE_CA_FILE";

// The update endpoint: the environment variable, else "Update endpoint" in "Web", else built in.
QUrl update_endpoint();
// The request address: the endpoint with the path "/"; invalid unless it is an https address with
// a host, so the check never goes out unencrypted.
QUrl update_request_url(const QUrl& endpoint);

QUrl web_site();
QUrl feedback_page();
QUrl download_page();
QUrl repository_page();
QUrl chat_page();
QUrl donation_page();

}  // namespace tavri
