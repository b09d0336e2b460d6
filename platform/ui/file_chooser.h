#pragma once
// The one file chooser of the module and the host (the system's file dialog),
// and the recorder that tests put in its place.
#include <functional>
#include <string>

namespace ui {

enum class FileChoice { Save, Open };

struct FileChooserCall {
    FileChoice kind;
    std::string caption;   // GBK
    std::string proposed;  // GBK: the file (or folder) proposed
    std::string filters;   // GBK, Qt's form: "Excel 工作簿 (*.xlsx);;CSV (*.csv)"
};

// Asks for a file; the path chosen (GBK), or the empty text when the user
// cancels. For Save, a name without an extension gets the one of the filter
// chosen. Without a recorder it shows the system's modal file dialog.
// `proposed` is a file (in its folder) or a folder ending in "/"; a folder
// that does not exist is replaced by the nearest one above it that does (the
// home folder at last), the file name kept, so the dialog never starts in a
// missing folder nor takes a folder's name for the file's. The recorder gets
// it so.
std::string chooseFile(FileChoice kind, const std::string& caption, const std::string& proposed,
                       const std::string& filters);

// A recorder answers every file chooser instead of the user. An empty
// function puts the real dialog back.
using FileChooserRecorder = std::function<std::string(const FileChooserCall&)>;
void setFileChooserRecorder(FileChooserRecorder recorder);

}  // namespace ui
