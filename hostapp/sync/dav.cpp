/*
 * Speaks CalDAV for one login: builds the XML bodies, sends them as blocking HTTP requests and
 * turns the 207 answers into resources. The discovery, listing and multiget calls go through
 * DavClient::request, which adds the credentials, follows redirects and reports the address that
 * finally answered. A 207 body then passes through readMultistatus, whose flat items the callers
 * filter into a calendar URL or Resource entries. Hrefs are held percent-decoded in between, and
 * are encoded again by quotedHref for XML bodies and by resolvedHref for URLs. The network
 * manager, the authorization header and the request counter are shared by the calls of one client.
 */
#include "hostapp/sync/dav.h"

#include <QBuffer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QXmlStreamReader>

namespace caldav {
namespace {

constexpr int kMaxRedirects = 5;
constexpr std::size_t kMultigetBatch = 200;

const QByteArray kXml = "application/xml; charset=utf-8";

// The multistatus of a REPORT or PROPFIND: each response's href, status,
// ETag, calendar-data and the few properties discovery reads.
struct Multistatus {
    // One response element flattened: the properties of its successful propstats merged into a
    // single record. A property the server did not give stays empty or false.
    struct Item {
        QString href;
        int status = 200;  // the response's own status (404: removed), else its propstat's
        QByteArray etag, data;
        bool calendar = false;    // resourcetype holds C:calendar
        QString principal, home;  // current-user-principal / calendar-home-set hrefs
    };
    std::vector<Item> items;
    // The sync-token that stands beside the responses, not inside one; empty when the answer has
    // none.
    QByteArray token;
    // False for XML that broke off or is malformed. Items read before the error are still in the
    // list, so callers test this first.
    bool ok = false;
};

// Takes the second word of a status line: "HTTP/1.1 404 Not Found" gives 404. A line with fewer
// than two words, or with a second word that is no number, gives 0.
int statusOfLine(const QString& line) {
    const QStringList parts = line.split(' ', Qt::SkipEmptyParts);
    return parts.size() >= 2 ? parts[1].toInt() : 0;
}

// Reads the body in one forward pass. Elements are matched by local name, so whatever namespace
// prefixes the server picks make no difference, and the parent's name tells apart the hrefs of a
// response, a principal and a calendar home.
Multistatus readMultistatus(const QByteArray& body) {
    Multistatus m;
    QXmlStreamReader xml(body);
    Multistatus::Item item;
    bool inResponse = false, inPropstat = false;
    int propstatStatus = 200;
    // Properties wait here until their propstat closes, because the status that decides whether
    // they count usually follows them.
    Multistatus::Item propstatItem;
    QStringList path;  // local names of the open elements
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QString name = xml.name().toString();
            const QString parent = path.isEmpty() ? QString() : path.last();
            path << name;
            if (name == "response") {
                inResponse = true;
                item = {};
            } else if (inResponse && name == "propstat") {
                inPropstat = true;
                propstatStatus = 200;
                propstatItem = {};
            } else if (inResponse && name == "href" && parent == "response") {
                item.href = QUrl::fromPercentEncoding(xml.readElementText().trimmed().toUtf8());
                // readElementText has already consumed the end tag, so the EndElement branch will
                // not see it and the name must be popped here. Without this the parent names of
                // later elements would be wrong. The other branches that read text do the same.
                path.removeLast();
            } else if (inResponse && name == "href" && parent == "current-user-principal") {
                propstatItem.principal = QUrl::fromPercentEncoding(xml.readElementText().trimmed().toUtf8());
                path.removeLast();
            } else if (inResponse && name == "href" && parent == "calendar-home-set") {
                propstatItem.home = QUrl::fromPercentEncoding(xml.readElementText().trimmed().toUtf8());
                path.removeLast();
            } else if (inResponse && name == "status") {
                const int status = statusOfLine(xml.readElementText());
                path.removeLast();
                // The same element name serves two levels: inside a propstat it judges those
                // properties, directly under the response it judges the resource, as with the 404
                // of a removed one.
                if (inPropstat)
                    propstatStatus = status;
                else
                    item.status = status;
            } else if (inResponse && name == "getetag") {
                propstatItem.etag = xml.readElementText().trimmed().toUtf8();
                path.removeLast();
            } else if (inResponse && name == "calendar-data") {
                propstatItem.data = xml.readElementText().toUtf8();
                path.removeLast();
            } else if (inResponse && name == "calendar" && parent == "resourcetype") {
                propstatItem.calendar = true;
            } else if (!inResponse && name == "sync-token") {
                m.token = xml.readElementText().trimmed().toUtf8();
                path.removeLast();
            }
        } else if (token == QXmlStreamReader::EndElement) {
            const QString name = xml.name().toString();
            if (!path.isEmpty()) path.removeLast();
            if (name == "propstat" && inPropstat) {
                inPropstat = false;
                // Servers list properties they lack in a separate propstat, typically with 404,
                // and that one is dropped. Its status is not carried over to item.status, which
                // stays 200 unless the response has a status of its own.
                if (propstatStatus >= 200 && propstatStatus < 300) {
                    // Empty values are not copied, so a second successful propstat cannot wipe
                    // what an earlier one supplied.
                    if (!propstatItem.etag.isEmpty()) item.etag = propstatItem.etag;
                    if (!propstatItem.data.isEmpty()) item.data = propstatItem.data;
                    item.calendar = item.calendar || propstatItem.calendar;
                    if (!propstatItem.principal.isEmpty()) item.principal = propstatItem.principal;
                    if (!propstatItem.home.isEmpty()) item.home = propstatItem.home;
                }
            } else if (name == "response" && inResponse) {
                inResponse = false;
                m.items.push_back(item);
            }
        }
    }
    // An XML error also ends the loop above, since atEnd turns true on it. An empty body counts as
    // an error too.
    m.ok = !xml.hasError();
    return m;
}

// Turns a decoded href back into an encoded path for an XML body: "/cal/a b&c.ics" becomes
// "/cal/a%20b&amp;c.ics". The ampersand is replaced first, otherwise the one in "&lt;" would be
// escaped again.
QByteArray quotedHref(const QString& href) {
    QByteArray path = QUrl(href).toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    path.replace('&', "&amp;").replace('<', "&lt;");
    return path;
}

// A REPORT of Depth 1 on the collection and its multistatus; false with the
// answer in `failure` when it is no readable multistatus.
bool report(DavClient& client, const QUrl& collection, const QByteArray& body, Multistatus* multistatus,
            Response* failure) {
    const Response answer = client.request("REPORT", collection, body, {{"Content-Type", kXml}, {"Depth", "1"}});
    if (answer.status == 207) *multistatus = readMultistatus(answer.body);
    // A 207 whose XML cannot be read also fails, so `failure` may carry status 207.
    if (answer.status == 207 && multistatus->ok) return true;
    *failure = answer;
    return false;
}

}  // namespace

QUrl resolvedHref(const QUrl& collection, const QString& href) {
    QUrl relative;
    relative.setPath(href, QUrl::DecodedMode);
    return collection.resolved(relative);
}

DavClient::DavClient(QString user, QString password, int timeoutSeconds)
    : network_(std::make_unique<QNetworkAccessManager>()), timeoutMs_(timeoutSeconds * 1000) {
    // With user and password both empty no header is built, and requests go out without a login.
    // Otherwise "a" and "b" give "Basic YTpi", the Base64 of "a:b".
    if (!user.isEmpty() || !password.isEmpty()) authorization_ = "Basic " + (user + ':' + password).toUtf8().toBase64();
    password.fill(QChar(' '));
    // Our own redirects (with method and body kept) and our own credentials:
    // Qt's cache of credentials and its authentication dialog stay out.
    network_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

DavClient::~DavClient() { authorization_.fill('\0'); }

// Sends the request and blocks in a local event loop until the reply finishes or the timer aborts
// it. Each hop gets the full timeout, so a chain of redirects can take several times that long.
Response DavClient::request(const QByteArray& method, const QUrl& url, const QByteArray& body,
                            const std::vector<std::pair<QByteArray, QByteArray>>& headers) {
    Response response;
    QUrl target = url;
    // Hop 0 is the request itself, so at most six are sent. When the sixth is again a redirect,
    // the caller receives that 3xx response.
    for (int hop = 0; hop <= kMaxRedirects; ++hop) {
        QNetworkRequest request(target);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        request.setRawHeader("User-Agent", "oa-host");
        if (!authorization_.isEmpty()) request.setRawHeader("Authorization", authorization_);
        // Set after the defaults, so a caller's header of the same name replaces them.
        for (const auto& [name, value] : headers) request.setRawHeader(name, value);
        // A new buffer per hop lets the body be read from its start again. It has to live until
        // the reply has finished, because Qt reads from it while sending.
        QBuffer buffer;
        buffer.setData(body);
        buffer.open(QIODevice::ReadOnly);
        // Counts every hop, so one call with two redirects adds three.
        ++requests_;
        QNetworkReply* reply = network_->sendCustomRequest(request, method, &buffer);
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        bool timedOut = false;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            timedOut = true;
            reply->abort();
        });
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        timer.start(timeoutMs_);
        // A reply that had already finished would not emit the signal again, and the loop would
        // then run until something else ended it. The local loop keeps user input events back but
        // still delivers others, so other slots of this thread can run meanwhile.
        if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
        timer.stop();
        response = Response{};
        // The address of this hop, which findCalendar uses as the base for the hrefs in the
        // answer.
        response.url = target;
        response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        response.body = reply->readAll();
        response.etag = reply->rawHeader("ETag");
        if (response.status == 0)
            response.networkError =
                timedOut ? QStringLiteral("服务器在 %1 秒内没有回答").arg(timeoutMs_ / 1000) : reply->errorString();
        const QUrl location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        // Deletion waits for the event loop; the values needed were copied out above.
        reply->deleteLater();
        const bool redirect = response.status == 301 || response.status == 302 || response.status == 303 ||
                              response.status == 307 || response.status == 308;
        if (!redirect || !location.isValid()) break;
        const QUrl next = target.resolved(location);
        // A redirect to plain HTTP from HTTPS would send the password in the clear.
        if (target.scheme() == "https" && next.scheme() != "https") break;
        target = next;
    }
    return response;
}

// Status 0 is tested first, as only then does networkError hold a reason. The last line takes
// whatever remains, including a redirect that was not followed and a 207 with unreadable XML.
std::string DavClient::describe(const Response& response) {
    if (response.status == 0) return "无法连接 CalDAV 服务器：" + response.networkError.toStdString();
    if (response.status == 401) return "CalDAV 服务器拒绝了登录（用户名或密码不对，HTTP 401）。";
    if (response.status == 403) return "CalDAV 服务器不允许这样做（HTTP 403）。";
    if (response.status == 404)
        return "CalDAV 服务器上没有这个日历（HTTP 404）：" + response.url.toDisplayString().toStdString();
    return "CalDAV 服务器回答了 HTTP " + std::to_string(response.status) + "：" +
           response.url.toDisplayString(QUrl::RemoveUserInfo).toStdString();
}

// Tries the cheapest answer first: the URL itself, then the calendar home it names, then the home
// named by its principal, and last the members of that home. Each step resolves hrefs against the
// address that answered the step before.
bool DavClient::findCalendar(const QUrl& url, QUrl* calendar, std::string* error) {
    static const QByteArray propfind =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<D:propfind xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\"><D:prop>"
        "<D:resourcetype/><D:current-user-principal/><C:calendar-home-set/></D:prop></D:propfind>";
    const auto find = [&](const QUrl& at, int depth, Multistatus* out, Response* answer) {
        *answer = request("PROPFIND", at, propfind, {{"Depth", QByteArray::number(depth)}, {"Content-Type", kXml}});
        if (answer->status != 207) return false;
        *out = readMultistatus(answer->body);
        return out->ok;
    };
    Multistatus m;
    Response answer;
    QUrl at = url;
    if (!find(at, 0, &m, &answer)) {
        // Only "not here" and "method not allowed" lead on to the well-known address. A refused
        // login or a network failure would not be cured by it and is reported at once.
        if (answer.status != 404 && answer.status != 405) {
            *error = describe(answer);
            return false;
        }
        // RFC 6764: the server's well-known address leads to the principal.
        at = url.resolved(QUrl("/.well-known/caldav"));
        if (!find(at, 0, &m, &answer)) {
            *error = describe(answer);
            return false;
        }
    }
    // After a redirect, as is common for the well-known address, the hrefs belong to the final
    // address and not to the one asked.
    at = answer.url;
    // A Depth 0 answer describes just the resource asked for, so the first item is the one that
    // matters.
    if (!m.items.empty() && m.items.front().calendar) {
        *calendar = at;
        return true;
    }
    QString home = m.items.empty() ? QString() : m.items.front().home;
    // The principal is asked only when the first answer named no home, which saves a request with
    // servers that give both.
    if (home.isEmpty() && !m.items.empty() && !m.items.front().principal.isEmpty()) {
        const QUrl principal = resolvedHref(at, m.items.front().principal);
        if (!find(principal, 0, &m, &answer)) {
            *error = describe(answer);
            return false;
        }
        at = answer.url;
        if (!m.items.empty()) home = m.items.front().home;
    }
    if (home.isEmpty()) {
        *error = "在 " + url.toDisplayString(QUrl::RemoveUserInfo).toStdString() + " 找不到日历。";
        return false;
    }
    const QUrl homeUrl = resolvedHref(at, home);
    // Depth 1 adds the direct members of the home, among which the calendars are expected.
    if (!find(homeUrl, 1, &m, &answer)) {
        *error = describe(answer);
        return false;
    }
    for (const Multistatus::Item& item : m.items) {
        // Skips the home itself and other plain collections; the first calendar in the server's
        // order wins.
        if (!item.calendar) continue;
        *calendar = resolvedHref(answer.url, item.href);
        return true;
    }
    *error = "在 " + homeUrl.toDisplayString(QUrl::RemoveUserInfo).toStdString() + " 找不到日历。";
    return false;
}

// Asks what changed since `token`. An empty token asks for the full listing, as RFC 6578 defines
// for a first sync, and the token returned is the one to pass next time.
SyncListing DavClient::syncCollection(const QUrl& collection, const QByteArray& token) {
    QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                      "<D:sync-collection xmlns:D=\"DAV:\"><D:sync-token>";
    QByteArray escaped = token;
    escaped.replace('&', "&amp;").replace('<', "&lt;");
    body += escaped + "</D:sync-token><D:sync-level>1</D:sync-level><D:prop><D:getetag/></D:prop>"
                      "</D:sync-collection>";
    SyncListing listing;
    // The Depth header is 0 as RFC 6578 requires; the reach is set by sync-level in the body. The
    // report helper sends Depth 1, so it does not fit here.
    const Response answer = request("REPORT", collection, body, {{"Content-Type", kXml}, {"Depth", "0"}});
    if (answer.status == 207) {
        Multistatus m = readMultistatus(answer.body);
        if (!m.ok) return listing;
        listing.ok = true;
        listing.token = m.token;
        // path() is decoded, like the hrefs, so the two compare directly.
        const QString own = collection.path();
        for (Multistatus::Item& item : m.items) {
            // With the collection at /cal/me/, the hrefs "/cal/me/", "/cal/me" and "/cal/me/sub/"
            // are skipped and "/cal/me/a.ics" is kept.
            if (item.href == own || item.href + '/' == own || item.href.endsWith('/'))
                continue;  // the collection itself
            listing.resources.push_back({item.href, item.etag, {}, item.status == 404});
        }
        return listing;
    }
    // Has to come before the general 403 case: a 403 naming valid-sync-token means the token is
    // stale, a bare 403 that the report is not available. A 409 without that name, or a 500, sets
    // neither flag.
    if ((answer.status == 403 || answer.status == 409) && answer.body.contains("valid-sync-token"))
        listing.tokenRefused = true;
    else if (answer.status == 400 || answer.status == 403 || answer.status == 405 || answer.status == 415 ||
             answer.status == 501)
        listing.unsupported = true;
    listing.failure = answer;
    return listing;
}

// Appends to `resources` without clearing it. The filter asks for events only, so a calendar's
// tasks are not listed.
bool DavClient::listEtags(const QUrl& collection, std::vector<Resource>* resources, Response* failure) {
    static const QByteArray body =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<C:calendar-query xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\"><D:prop><D:getetag/></D:prop>"
        "<C:filter><C:comp-filter name=\"VCALENDAR\"><C:comp-filter name=\"VEVENT\"/></C:comp-filter></C:filter>"
        "</C:calendar-query>";
    Multistatus m;
    if (!report(*this, collection, body, &m, failure)) return false;
    for (Multistatus::Item& item : m.items)
        if (item.status < 300 && !item.href.endsWith('/')) resources->push_back({item.href, item.etag, {}, false});
    return true;
}

// Fetches in batches of 200: 450 hrefs make three requests, of 200, 200 and 50. An empty list
// sends nothing and succeeds.
bool DavClient::multiget(const QUrl& collection, const std::vector<QString>& hrefs, std::vector<Resource>* resources,
                         Response* failure) {
    for (std::size_t at = 0; at < hrefs.size(); at += kMultigetBatch) {
        QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                          "<C:calendar-multiget xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">"
                          "<D:prop><D:getetag/><C:calendar-data/></D:prop>";
        for (std::size_t i = at; i < std::min(hrefs.size(), at + kMultigetBatch); ++i)
            body += "<D:href>" + quotedHref(hrefs[i]) + "</D:href>";
        body += "</C:calendar-multiget>";
        Multistatus m;
        // The batches already read stay in `resources` when a later one fails.
        if (!report(*this, collection, body, &m, failure)) return false;
        // Entries follow the order of the server's answer, so match them to the request by href
        // and not by position. A resource deleted since the listing comes back with `removed` set.
        for (Multistatus::Item& item : m.items)
            resources->push_back({item.href, item.etag, item.data, item.status == 404});
    }
    return true;
}

}  // namespace caldav
