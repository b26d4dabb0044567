// The file search and its path clean-up. Names and joined paths never grow
// past 300 characters: longer ones are refused or, in a list, skipped.
#include "fs/search.h"

#include <cstring>

#include "cc/cc.h"
#include "diag/diag.h"
#include "fs/file.h"
#include "txt/txt.h"

namespace kvx {

namespace {

bool isSep(char c) { return c == '/' || c == osPathSeparator(); }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

void foldSeparators(char *s) {
  for (; *s; ++s)
    if (*s == '/') *s = osPathSeparator();
}

void erase(char *t, int at, int n) { std::memmove(t + at, t + at + n, std::strlen(t + at + n) + 1); }

// Start of the component before the one at p (p follows a separator), or -1.
int componentBefore(const char *t, int p, char sep) {
  if (p == 0) return -1;
  int q = p - 1;
  while (q > 0 && t[q - 1] != sep) --q;
  return q;
}

int searchList(char *result, const char *list) {
  if (!*list) return kFileNotFound;
  int nameLen = txtLength(result);
  bool dirSeen = false;
  for (const char *p = list; *p;) {
    const char *start = p;
    while (*p && *p != ',') ++p;
    int len = static_cast<int>(p - start);
    if (*p) ++p;   // a comma at the very end adds no element
    if (len >= kPathMax) continue;
    char joined[kPathMax + 1];
    std::memcpy(joined, start, static_cast<size_t>(len));
    if (len > 0 && !isSep(joined[len - 1]) && joined[len - 1] != ':') joined[len++] = osPathSeparator();
    if (len + nameLen + 2 >= kPathMax) continue;
    std::memcpy(joined + len, result, static_cast<size_t>(nameLen) + 1);
    foldSeparators(joined);
    int code = fsStatus(joined);
    if (code == kFileExists) {
      txtCopyN(result, joined, kPathMax);
      return kFileExists;
    }
    if (code == kFileIsDir) dirSeen = true;
  }
  return dirSeen ? kFileIsDir : kFileNotFound;
}

}  // namespace

FsNameClass fsNameClass(const char *n) {
  if (isSep(n[0])) return kNameRooted;
  if (n[0] == '.' && (!n[1] || isSep(n[1]))) return kNameDotOrDrive;
  if (n[0] && n[1] == ':') return kNameDotOrDrive;
  if (n[0] == '.' && n[1] == '.' && (!n[2] || isSep(n[2]))) return kNameParent;
  return kNamePlain;
}

// Each component is examined with the one before it; after a change the same
// place is examined again. The first component is never changed.
void fsCleanPath(char *t, char sep) {
  int prev = -1, cur = 0;
  for (;;) {
    int end = cur;
    while (t[end] && t[end] != sep) ++end;
    bool more = t[end] == sep;
    if (prev < 0) {
      if (!more) return;
      prev = cur;
      cur = end + 1;
      continue;
    }
    int len = end - cur;
    if (len == 0) {
      if (!more) return;   // a trailing separator is removed apart
      erase(t, cur, 1);
      continue;
    }
    if (len == 1 && t[cur] == '.') {
      erase(t, cur, more ? 2 : 1);
      continue;
    }
    bool up = t[cur] == '.' && t[cur + 1] == '.' && (len == 2 || t[cur + 2] == '.');
    if (up && t[prev] != '.') {
      if (prev == 0 && cur == 1) {   // above the root: dropped
        erase(t, cur, len + (more ? 1 : 0));
        continue;
      }
      // ".." takes the previous component's place with what follows it;
      // "..." leaves ".." there, so three dots climb two levels.
      const char *from = len == 2 ? t + end + (more ? 1 : 0) : t + cur + 1;
      std::memmove(t + prev, from, std::strlen(from) + 1);
      cur = prev;
      prev = componentBefore(t, prev, sep);
      continue;
    }
    if (!more) return;
    prev = cur;
    cur = end + 1;
  }
}

int fsRemoveTrailingSeparator(char *text, char sep) {
  int n = txtLength(text);
  if (n < 2 || text[n - 1] != sep) return n;
  if (ccProcessIsMultiByte()) {
    int i = 0;
    while (i < n - 1) i += 1 + ccTrailBytes(static_cast<unsigned char>(text[i]));
    if (i != n - 1) return n;   // the separator byte trails a multi-byte character
  }
  text[n - 1] = 0;
  return n - 1;
}

namespace {

// The name cleaned up into result and the list it is to be tried in (null:
// it stands as it is). Returns -1, or the status when that is known already.
int cleanName(const char *name, int kind, char *result, SysGlobals *block, const char **searchIn) {
  *searchIn = nullptr;
  if (!name || txtLength(name) + 1 > kPathMax) return kFileNotFound;
  FsNameClass cls = fsNameClass(name);
  int from = 0, to = 0;
  stubMemberCheck(name, &from, &to);
  txtCopyN(result, name, kPathMax);
  foldSeparators(result);

  bool drive = isLetter(result[0]) && result[1] == ':';
  if (drive) {
    fsCleanPath(result + 2);
  } else if (result[0] == osPathSeparator() && result[1] == osPathSeparator()) {
    int singles = 0;
    for (int p = 2; result[p]; ++p) {
      if (result[p] != osPathSeparator() || result[p - 1] == osPathSeparator()) continue;
      if (++singles == 2) {
        if (result[2] != osPathSeparator()) fsCleanPath(result + p);   // past the server and share names
        break;
      }
    }
  } else {
    fsCleanPath(result);
  }
  fsRemoveTrailingSeparator(drive ? result + 2 : result);

  int len = txtLength(result);
  if (len == 0) return kFileNotFound;
  if (len >= kPathMax) return kFileNameTooLong;
  const char *list = !block ? nullptr : kind == 1 ? block->installDir : kind == 3 ? block->searchDir3
                                                                                  : block->searchDir2;
  if (list && cls == kNamePlain) *searchIn = list;
  return -1;
}

}  // namespace

int fsSearch(const char *name, int kind, char *result, SysGlobals *block) {
  const char *list;
  int status = cleanName(name, kind, result, block, &list);
  if (status >= 0) return status;
  return list ? searchList(result, list) : fsStatus(result);
}

int fsSearchOpen(const char *name, int kind, char *result, SysGlobals *block, int flags) {
  const char *list;
  int status = cleanName(name, kind, result, block, &list);
  if (status < 0 && list) status = searchList(result, list);
  // A name tried in no list is only opened: the open tells a missing file
  // or a directory from a file as the status would, one call fewer. A name
  // of two separators first (a share, a device) is tested first still, as
  // the open of one that fails is tried again another way.
  bool share = isSep(result[0]) && isSep(result[1]);
  if (status < 0 && share) status = fsStatus(result);
  if (status >= 0 && status != kFileExists) return -1;
  return fsOpen(result, flags);
}

}  // namespace kvx
