#pragma once

#include <sys/fsuid.h>
#include <unistd.h>

// File access as the user nobody while it lives, so that a file's or a folder's permissions hold
// for a test run as root as well; shared by the tests that need an access refused. The file
// user id belongs to the calling thread: the access to be refused must happen on it.
class FileAccessAsNobody
{
public:
    FileAccessAsNobody()
    {
        if (geteuid() == 0)
            previous = setfsuid(65534);
    }
    ~FileAccessAsNobody()
    {
        if (previous >= 0)
            setfsuid(uid_t(previous));
    }
    FileAccessAsNobody(const FileAccessAsNobody &) = delete;
    FileAccessAsNobody &operator=(const FileAccessAsNobody &) = delete;

private:
    int previous = -1;
};
