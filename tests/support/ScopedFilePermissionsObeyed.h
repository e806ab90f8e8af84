#pragma once

#if ! defined(_WIN32)
 #include <linux/capability.h>
 #include <sys/syscall.h>
 #include <unistd.h>
#endif

namespace corvalin::test
{
#if defined(_WIN32)
/** Windows has no user that file attributes leave alone, so there is nothing to give up. */
class ScopedFilePermissionsObeyed
{
public:
    ScopedFilePermissionsObeyed() {}
    ~ScopedFilePermissionsObeyed() {}
};
#else
/** Root ignores file permissions; while this lives, the calling thread obeys them as any user would. */
class ScopedFilePermissionsObeyed
{
public:
    ScopedFilePermissionsObeyed()
    {
        header.version = _LINUX_CAPABILITY_VERSION_3;
        syscall (SYS_capget, &header, saved);
        __user_cap_data_struct reduced[2] = { saved[0], saved[1] };
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        syscall (SYS_capset, &header, reduced);
    }

    ~ScopedFilePermissionsObeyed() { syscall (SYS_capset, &header, saved); }

    ScopedFilePermissionsObeyed (const ScopedFilePermissionsObeyed&) = delete;
    ScopedFilePermissionsObeyed& operator= (const ScopedFilePermissionsObeyed&) = delete;

private:
    __user_cap_header_struct header {};
    __user_cap_data_struct saved[2] {};
};
#endif
} // namespace corvalin::test
