// SPDX-License-Identifier: MIT
// A user's collection as the fault and crash tests need it: misnamed
// images, copies of the same image (byte for byte, and with other bytes of
// the same CRC), canonical names held by other images, names already taken
// in SVRen and SVDupes, unknown files, a ZIP and a gzip file, archives a
// rename leaves alone (of two images, with a program), and subdirectories
// (one of them kept out of the walk by a marker). And the
// fingerprint of what the user owns, to tell that no byte was lost.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

// Writes the collection into dir (which must exist). With scale 1 it holds
// a few dozen files; every step of scale adds another copy of each entry.
void buildCollection(const std::filesystem::path& dir, int scale);

// A pattern file for the dirs word that sorts the collection's images into
// nested directories below SVRen, one of them with its own extension.
std::string collectionPatterns();

// The contents of every user file under the given directories, each with
// the number of files that hold it. The program's own reports and logs
// (SVHave.txt and the like, at the top of a directory) are not the user's;
// anything else is, temporary files of the program included, so one left
// behind shows up as a difference.
using Contents = std::map<std::string, int>;
Contents userContents(const std::vector<std::filesystem::path>& dirs);

// One line per difference between two fingerprints (what is missing and
// what is extra, with sizes), empty when they agree.
std::string describeDifference(const Contents& expected, const Contents& actual);

// Every file, directory and link under dir, by its path below dir ('/'
// between levels): a directory as "dir", a link as "link " and its text,
// a file as "file " and its bytes. Two trees are equal when every path,
// every kind and every byte is.
using Tree = std::map<std::string, std::string>;
Tree treeOf(const std::filesystem::path& dir);

// One line per path whose entry differs between two trees, empty when they
// agree.
std::string describeTreeDifference(const Tree& expected, const Tree& actual);

// Paths of the program's temporary files (".NAME.PID.tmp") under dir.
std::vector<std::string> temporaryFiles(const std::filesystem::path& dir);

}  // namespace testing_support
