// The output file unit: whole or nothing under the target's name, devices and FIFOs
// written in place and never replaced.
#include "Run/OutputFile.h"

#include "ProgramRunner.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// A fresh folder of this test process's own.
std::string Folder(const std::string& name) {
  const std::string path = UniqueOutputPath(name);
  // ADD_FAILURE records the failure and carries on, because the fatal ASSERT macros cannot be used
  // in a function that returns a value.
  if (std::system(("rm -rf '" + path + "'").c_str()) != 0) ADD_FAILURE() << "cannot clear " << path;
  mkdir(path.c_str(), 0777);
  return path;
}

TEST(OutputFileTest, NewFileAppearsOnlyOnCommit) {
  const std::string folder = Folder("out-new");
  const std::string target = folder + "/picture.png";
  Harness::OutputFile file;
  ASSERT_TRUE(file.Open(target)) << file.error();
  EXPECT_FALSE(file.inPlace());
  // Until the commit, path() names something other than the target, which is why the target is
  // still absent after the Write below.
  EXPECT_NE(file.path(), target);
  EXPECT_EQ(access(target.c_str(), F_OK), -1);
  ASSERT_TRUE(file.Write("hello"));
  EXPECT_EQ(access(target.c_str(), F_OK), -1);
  ASSERT_TRUE(file.Commit()) << file.error();
  EXPECT_EQ(ReadFile(target), "hello");
  // Comparing the whole listing also shows that no temporary file stays beside the target.
  EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"picture.png"});
}

TEST(OutputFileTest, AbandonLeavesTheOldFileAndNoTemporary) {
  const std::string folder = Folder("out-abandon");
  const std::string target = folder + "/trace.json";
  WriteFile(target, "old");
  // A distinctive mode, so the check at the end can tell a kept mode from one given to a newly
  // created file.
  chmod(target.c_str(), 0640);
  {
    Harness::OutputFile file;
    ASSERT_TRUE(file.Open(target));
    ASSERT_TRUE(file.Write("new"));
    file.Abandon();
  }
  {
    Harness::OutputFile file;  // dropped without a commit
    ASSERT_TRUE(file.Open(target));
    // The destructor at the end of this block has to discard the bytes, so the checks must come
    // after the brace.
    ASSERT_TRUE(file.Write("newer"));
  }
  EXPECT_EQ(ReadFile(target), "old");
  EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"trace.json"});

  // A commit replaces it and keeps its mode.
  Harness::OutputFile file;
  ASSERT_TRUE(file.Open(target));
  ASSERT_TRUE(file.Write("new"));
  ASSERT_TRUE(file.Commit());
  EXPECT_EQ(ReadFile(target), "new");
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(OutputFileTest, LinkIsFollowedAndKept) {
  const std::string folder = Folder("out-link");
  WriteFile(folder + "/real.txt", "old");
  // The link text is relative, so it resolves against the link's own folder and not the working
  // directory of the test.
  ASSERT_EQ(symlink("real.txt", (folder + "/link.txt").c_str()), 0);
  std::string reason;
  ASSERT_TRUE(Harness::OutputFile::WriteWhole(folder + "/link.txt", "new", 3, &reason)) << reason;
  struct stat st;
  // lstat looks at the link itself; stat would follow it and report a regular file even if the
  // link had survived.
  ASSERT_EQ(lstat((folder + "/link.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFile(folder + "/real.txt"), "new");
}

TEST(OutputFileTest, DevicesAreWrittenInPlaceAndKept) {
  if (geteuid() != 0) GTEST_SKIP() << "making device nodes needs root";
  const std::string folder = Folder("out-devices");
  const std::string full = folder + "/full", null = folder + "/null";
  // On Linux, character device 1:7 is the full device, where every write fails with ENOSPC, and
  // 1:3 is the null device, which accepts everything.
  ASSERT_EQ(mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
  ASSERT_EQ(mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);

  std::string reason;
  EXPECT_TRUE(Harness::OutputFile::WriteWhole(null, "bytes", 5, &reason)) << reason;
  EXPECT_FALSE(Harness::OutputFile::WriteWhole(full, "bytes", 5, &reason));
  EXPECT_EQ(reason, "No space left on device");
  for (const std::string& node : {full, null}) {
    struct stat st;
    ASSERT_EQ(stat(node.c_str(), &st), 0) << node << " was removed";
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << node;
  }
  EXPECT_EQ(FolderNames(folder).size(), 2u);
}

TEST(OutputFileTest, ChecksBeforeWriting) {
  const std::string folder = Folder("out-check");
  std::string reason;
  EXPECT_TRUE(Harness::OutputFile::Check(folder + "/new.png", false, &reason)) << reason;
  EXPECT_TRUE(Harness::OutputFile::Check("-", true, &reason));
  EXPECT_TRUE(Harness::OutputFile::Check("/dev/null", false, &reason));
  EXPECT_FALSE(Harness::OutputFile::Check(folder, false, &reason));
  EXPECT_EQ(reason, "is a folder");
  EXPECT_FALSE(Harness::OutputFile::Check(folder + "/missing/new.png", false, &reason));
  // The reason names the missing parent folder, not the target that was asked for.
  EXPECT_EQ(reason, "no such folder " + folder + "/missing");
  WriteFile(folder + "/plain", "x");
  // Here the parent exists but is a regular file; only the refusal is checked, not its wording.
  EXPECT_FALSE(Harness::OutputFile::Check(folder + "/plain/new.png", false, &reason));
}

TEST(OutputFileTest, SameTarget) {
  const std::string folder = Folder("out-same");
  // Neither file exists yet, so the match cannot rest on comparing inodes.
  EXPECT_TRUE(Harness::OutputFile::SameTarget(folder + "/a.png", folder + "/./a.png"));
  EXPECT_FALSE(Harness::OutputFile::SameTarget(folder + "/a.png", folder + "/b.png"));
  WriteFile(folder + "/a.png", "x");
  ASSERT_EQ(symlink("a.png", (folder + "/c.png").c_str()), 0);
  EXPECT_TRUE(Harness::OutputFile::SameTarget(folder + "/a.png", folder + "/c.png"));
  // Equal names do not count as a clash for a device or for "-".
  EXPECT_FALSE(Harness::OutputFile::SameTarget("/dev/null", "/dev/null"));
  EXPECT_FALSE(Harness::OutputFile::SameTarget("-", "-"));
}

}  // namespace
