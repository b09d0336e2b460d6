#pragma once
// PagedList shows the result of a statement page by page in a report list:
// the host's list refresh fetches and fills each page and says how many pages
// there are, the host counts the rows; this component keeps the paging state
// and the first / last / previous / next buttons, the jump combo box and the
// page and row labels in step. Every operation traces its own SiteCode with
// the component name "pagerlib" and the host's version (oa::kHostVersion).
#include <cstdint>
#include <string>

namespace pager {

class PagedList {
public:
    PagedList();
    PagedList(const PagedList& other);
    PagedList& operator=(const PagedList& other);
    ~PagedList();

    // Controls by window handle, in this order: four image buttons, the jump
    // combo box, the row label, the page label and the report list. Nothing
    // is stored unless each is a live control of that kind.
    void Bind(std::intptr_t firstButton, std::intptr_t lastButton, std::intptr_t previousButton,
              std::intptr_t nextButton, std::intptr_t jumpCombo, std::intptr_t rowLabel, std::intptr_t pageLabel,
              std::intptr_t reportList);
    // A new listing: page 1 in the host's date order (the list's sort
    // indicator is cleared). True when page 1 was read. A listing the host
    // could not read (it has said why) is the failed state (ShowFailed).
    bool Refresh(std::intptr_t connection, const std::string& schemeNumber, const std::string& statement,
                 int countFlag, const std::string& employeeNumber);
    // The listing shown, read again from page 1 as Refresh reads it (F5).
    // When it cannot be read, the rows, the strip and the sort order stay as
    // they were: the listing asked for is the one on screen. True when read.
    bool Reload(std::intptr_t connection, const std::string& schemeNumber, const std::string& statement,
                int countFlag, const std::string& employeeNumber);
    void CountRecords();
    void ShowState();
    // The list was emptied by its owner: the strip shows the empty state
    // ("0/0", no page to go to) until the next Refresh, so that no label
    // claims rows that are not on screen. The statement is kept.
    void ShowEmpty();
    // The listing of a new choice failed (whoever failed has said why): its
    // rows are not known, so the list is emptied, and the strip says
    // failedText() in both labels instead of "0/0" (which reads as "nothing
    // matched"), with no page to go to, until the next Refresh. No statement
    // is kept: nothing can be paged, printed or exported from it.
    void ShowFailed();
    void FirstPage();
    void LastPage();
    void PreviousPage();
    void NextPage();
    void JumpToSelectedPage();
    std::string CurrentStatement() const;

    // What both labels say in the failed state: "未能读取" (GBK).
    static const std::string& failedText();

    bool isBound() const { return reportList_ != 0; }
    bool failed() const { return failed_; }
    // Whether the last page asked of the host (a refresh or a paging click)
    // was read; a paging click that was not leaves everything as it was.
    bool lastPageRead() const { return lastPageRead_; }
    std::intptr_t reportList() const { return reportList_; }
    int pageCount() const { return pageCount_; }
    int currentPage() const { return currentPage_; }
    int recordTotal() const { return recordTotal_; }
    std::intptr_t connection() const { return connection_; }
    const std::string& schemeNumber() const { return schemeNumber_; }
    int countFlag() const { return countFlag_; }
    const std::string& employeeNumber() const { return employeeNumber_; }
    // The statement, as CurrentStatement() gives it, without its trace.
    const std::string& statement() const { return statement_; }

private:
    // Loads page `page` through the host; false (and nothing changed) when
    // the host could not read it.
    bool loadPage(int page, int flag);
    bool refresh(std::intptr_t connection, const std::string& schemeNumber, const std::string& statement,
                 int countFlag, const std::string& employeeNumber, bool keepOnFailure);

    std::intptr_t firstButton_ = 0, lastButton_ = 0, previousButton_ = 0, nextButton_ = 0;
    std::intptr_t jumpCombo_ = 0, rowLabel_ = 0, pageLabel_ = 0, reportList_ = 0;
    int pageCount_ = 0;
    int currentPage_ = 0;
    int recordTotal_ = 0;
    std::intptr_t connection_ = 0;
    std::string schemeNumber_;
    std::string statement_;
    int countFlag_ = 0;
    std::string employeeNumber_;
    bool failed_ = false;
    bool lastPageRead_ = true;
};

}  // namespace pager
