/* A network link with a fixed delay each way, between two network namespaces: one TUN device in
 * the namespace this program starts in, one in the namespace at NETNS, and every packet that
 * one side sends comes out of the other side's device DELAY_MS milliseconds later, in order.
 * The kernel's own delay discipline (netem) is not available everywhere; this needs only TUN.
 * Usage: delay_link DELAY_MS NETNS NEAR_NAME FAR_NAME
 * Writes "ready" on standard output once both devices exist (the caller then gives them their
 * addresses and brings them up), and runs until it is ended by a signal. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

enum { kPacketMax = 2048, kQueueMax = 8192 };

struct packet {
  long long due_ns;
  int length;
  unsigned char bytes[kPacketMax];
};

/* Packets on their way from one side to the other, in the order they were sent. */
struct queue {
  struct packet* slots;
  int head;
  int count;
};

static long long now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static int open_tun(const char* name) {
  int fd = open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct ifreq request;
  memset(&request, 0, sizeof request);
  request.ifr_flags = IFF_TUN | IFF_NO_PI;
  strncpy(request.ifr_name, name, IFNAMSIZ - 1);
  if (ioctl(fd, TUNSETIFF, &request) < 0) {
    close(fd);
    return -1;
  }
  return fd;
}

/* Reads every packet waiting on `fd` into `q`, each due `delay_ns` from now. A full queue drops
 * the packet, as a full link does. */
static void take(int fd, struct queue* q, long long delay_ns) {
  for (;;) {
    struct packet scratch;
    struct packet* slot =
        q->count < kQueueMax ? &q->slots[(q->head + q->count) % kQueueMax] : &scratch;
    ssize_t n = read(fd, slot->bytes, sizeof slot->bytes);
    if (n <= 0) return;
    if (slot == &scratch) continue;
    slot->length = (int)n;
    slot->due_ns = now_ns() + delay_ns;
    q->count++;
  }
}

/* Writes every packet of `q` that is due to `fd`. */
static void deliver(int fd, struct queue* q) {
  long long now = now_ns();
  while (q->count > 0 && q->slots[q->head].due_ns <= now) {
    struct packet* p = &q->slots[q->head];
    if (write(fd, p->bytes, (size_t)p->length) < 0 && errno == EAGAIN) return;
    q->head = (q->head + 1) % kQueueMax;
    q->count--;
  }
}

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: delay_link DELAY_MS NETNS NEAR_NAME FAR_NAME\n");
    return 2;
  }
  long long delay_ns = atoll(argv[1]) * 1000000LL;
  int near = open_tun(argv[3]);
  if (near < 0) {
    perror("[delay-link] near device");
    return 1;
  }
  int ns = open(argv[2], O_RDONLY | O_CLOEXEC);
  if (ns < 0 || setns(ns, CLONE_NEWNET) < 0) {
    perror("[delay-link] far namespace");
    return 1;
  }
  int far = open_tun(argv[4]);
  if (far < 0) {
    perror("[delay-link] far device");
    return 1;
  }
  struct queue outward = {calloc(kQueueMax, sizeof(struct packet)), 0, 0};
  struct queue inward = {calloc(kQueueMax, sizeof(struct packet)), 0, 0};
  if (!outward.slots || !inward.slots) return 1;
  printf("ready\n");
  fflush(stdout);
  for (;;) {
    long long wait_ns = -1;
    long long now = now_ns();
    const struct queue* queues[] = {&outward, &inward};
    for (int i = 0; i < 2; i++) {
      if (queues[i]->count == 0) continue;
      long long left = queues[i]->slots[queues[i]->head].due_ns - now;
      if (left < 0) left = 0;
      if (wait_ns < 0 || left < wait_ns) wait_ns = left;
    }
    struct pollfd fds[] = {{near, POLLIN, 0}, {far, POLLIN, 0}};
    struct timespec timeout = {wait_ns / 1000000000LL, wait_ns % 1000000000LL};
    if (ppoll(fds, 2, wait_ns < 0 ? NULL : &timeout, NULL) < 0 && errno != EINTR) return 1;
    if (fds[0].revents & POLLIN) take(near, &outward, delay_ns);
    if (fds[1].revents & POLLIN) take(far, &inward, delay_ns);
    deliver(far, &outward);
    deliver(near, &inward);
  }
}
