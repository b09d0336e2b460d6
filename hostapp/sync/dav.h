#pragma once
// A CalDAV client over Qt Network: one keep-alive connection per server,
// requests run one at a time and waited for, basic authentication sent with
// every request (never printed), redirects followed, TLS with the system's
// certificates. The calls the sync needs: discovery of the calendar (RFC 6764
// well-known, current-user-principal, calendar-home-set), sync-collection
// (RFC 6578), a calendar-query of ETags, calendar-multiget, PUT and DELETE
// with their preconditions.
#include <QByteArray>
#include <QString>
#include <QUrl>

#include <memory>
#include <string>
#include <vector>

class QNetworkAccessManager;

namespace caldav {

struct Response {
    int status = 0;  // HTTP status; 0 when no answer came (network failure)
    QByteArray body;
    QByteArray etag;       // the ETag header, as sent
    QString networkError;  // why there was no answer
    QUrl url;              // where the answer came from, after redirects
};

// One resource of a collection as a listing or a multiget gives it.
struct Resource {
    QString href;          // the path, as the server names it (decoded)
    QByteArray etag;       // empty when the server gave none
    QByteArray data;       // calendar-data (multiget only)
    bool removed = false;  // sync-collection: the resource is gone (404)
};

struct SyncListing {
    bool ok = false;
    bool tokenRefused = false;  // the server no longer knows the token (403/409 valid-sync-token)
    bool unsupported = false;   // the server offers no sync-collection
    QByteArray token;
    std::vector<Resource> resources;
    Response failure;  // the answer, when !ok
};

class DavClient {
public:
    DavClient(QString user, QString password, int timeoutSeconds = 60);
    ~DavClient();
    DavClient(const DavClient&) = delete;
    DavClient& operator=(const DavClient&) = delete;

    // A request; `headers` are name/value pairs. Follows up to five
    // redirects with the same method and body.
    Response request(const QByteArray& method, const QUrl& url, const QByteArray& body = {},
                     const std::vector<std::pair<QByteArray, QByteArray>>& headers = {});
    int requestCount() const { return requests_; }

    // The calendar collection at or below `url`: `url` itself when it is one;
    // else the first calendar of the home of the principal found from it (or
    // from /.well-known/caldav of its server). False and `error` (UTF-8) when
    // none is found.
    bool findCalendar(const QUrl& url, QUrl* calendar, std::string* error);

    SyncListing syncCollection(const QUrl& collection, const QByteArray& token);
    // Every calendar resource's href and ETag (a calendar-query); ok false on
    // failure, with the response in `failure`.
    bool listEtags(const QUrl& collection, std::vector<Resource>* resources, Response* failure);
    // The data and ETags of these resources (calendar-multiget), in batches.
    bool multiget(const QUrl& collection, const std::vector<QString>& hrefs, std::vector<Resource>* resources,
                  Response* failure);

    // The last failed response as a sentence (UTF-8): a network failure, a
    // refused login, any other status.
    static std::string describe(const Response& response);

private:
    std::unique_ptr<QNetworkAccessManager> network_;
    QByteArray authorization_;
    int timeoutMs_;
    int requests_ = 0;
};

// The absolute URL of an href relative to the collection.
QUrl resolvedHref(const QUrl& collection, const QString& href);

}  // namespace caldav
