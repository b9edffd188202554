// User virtual hosts: the web server's configuration of the virtual hosts
// that users add, one file for plain HTTP and one for HTTPS. The readers
// give the "Listen" ports of a file and the virtual hosts themselves (server
// name, port, the name of the document-root folder).
#pragma once

extern "C" {

// One virtual host.
typedef struct _tag_VEXA_VHOST_INFO {
    int https; // 0 from the HTTP file, 1 from the HTTPS file
    int port;
    char *szServerName; // owned
    char *szDocRoot;    // owned: the last component of the document root
    struct _tag_VEXA_VHOST_INFO *next;
} VEXA_VHOST_INFO;

// The "Listen" ports of the file into the array of n (>= 1) entries: the
// number stored; 0 when the file cannot be opened; -1 when it has more than
// n "Listen" lines.
int VEXAVHostPortGet(const char *szFile, int *pPorts, int n);
// Appends the file's virtual hosts (https flag 0 or 1) to the list: the
// number appended, or -1 with the list as it was.
int VLIBVHostInfoGet(const char *szFile, int https, VEXA_VHOST_INFO **ppList);
// The HTTP file's hosts, then the HTTPS file's: the number, or -1.
int VLIBVHostInfoGetAll(VEXA_VHOST_INFO **ppList);
// Appends the second list to the first: 0, or -1.
int VLIBVHostInfoAppend(VEXA_VHOST_INFO **ppList, VEXA_VHOST_INFO *pOther);

// A zeroed record (NULL when memory runs out); one record freed with its
// strings; a whole list freed; one record appended at the tail.
VEXA_VHOST_INFO *VHostInfoAlloc(void);
void VHostInfoFree(VEXA_VHOST_INFO *pInfo);
void VHostInfoListFree(VEXA_VHOST_INFO *pList);
void VHostInfoAppend(VEXA_VHOST_INFO **ppList, VEXA_VHOST_INFO *pInfo);
}
