/*
 * Routes libgit2 calls through a table of function pointers. The X-macro list is expanded twice:
 * here into the members of Libgit2, and in load() into one symbol lookup per name. After that, a
 * call written as git_blob_free(blob) becomes a call through libgit2().git_blob_free_, which
 * fetches the table that loaded() fills once and keeps. The real header has to come first, because
 * the member types are taken from its declarations, and the name macros have to come last. Callers
 * ask libgit2_loaded() first, then git_libgit2_init() has to run before the other functions, since
 * resolving symbols does not initialize the library.
 */
#pragma once
// libgit2, loaded when Git is first used rather than when the program starts: the library and
// what it needs (TLS, SSH and Kerberos libraries) cost each start several milliseconds, also a
// start that never touches a repository. Include this header, never <git2.h>: every libgit2
// function the program calls is listed here once, and the name then reaches it through the table
// (git_repository_open(...) stays as written). A function that is used but not listed fails to
// link, since the program does not link libgit2 itself.
#include <git2.h>

// Every libgit2 function the program and its tests call.
#define TAVRI_LIBGIT2_FUNCTIONS(X) \
    X(git_annotated_commit_free) \
    X(git_annotated_commit_from_ref) \
    X(git_annotated_commit_from_revspec) \
    X(git_annotated_commit_id) \
    X(git_annotated_commit_lookup) \
    X(git_blob_free) \
    X(git_blob_lookup) \
    X(git_blob_rawcontent) \
    X(git_blob_rawsize) \
    X(git_branch_create) \
    X(git_branch_delete) \
    X(git_branch_is_head) \
    X(git_branch_iterator_free) \
    X(git_branch_iterator_new) \
    X(git_branch_lookup) \
    X(git_branch_name) \
    X(git_branch_name_is_valid) \
    X(git_branch_next) \
    X(git_branch_remote_name) \
    X(git_branch_set_upstream) \
    X(git_branch_upstream) \
    X(git_branch_upstream_name) \
    X(git_branch_upstream_remote) \
    X(git_buf_dispose) \
    X(git_checkout_options_init) \
    X(git_checkout_tree) \
    X(git_clone) \
    X(git_clone_options_init) \
    X(git_commit_create) \
    X(git_commit_free) \
    X(git_commit_lookup) \
    X(git_commit_message) \
    X(git_commit_parentcount) \
    X(git_commit_tree) \
    X(git_commit_tree_id) \
    X(git_config_find_global) \
    X(git_config_free) \
    X(git_config_open_level) \
    X(git_config_open_ondisk) \
    X(git_config_set_string) \
    X(git_credential_free) \
    X(git_credential_ssh_key_from_agent) \
    X(git_credential_ssh_key_new) \
    X(git_credential_username_new) \
    X(git_credential_userpass_plaintext_new) \
    X(git_diff_buffers) \
    X(git_diff_free) \
    X(git_diff_get_delta) \
    X(git_diff_num_deltas) \
    X(git_diff_tree_to_tree) \
    X(git_diff_tree_to_workdir_with_index) \
    X(git_error_last) \
    X(git_error_set_str) \
    X(git_fetch_options_init) \
    X(git_graph_ahead_behind) \
    X(git_graph_descendant_of) \
    X(git_index_add_all) \
    X(git_index_add_bypath) \
    X(git_index_conflict_iterator_free) \
    X(git_index_conflict_iterator_new) \
    X(git_index_conflict_next) \
    X(git_index_entrycount) \
    X(git_index_find_prefix) \
    X(git_index_free) \
    X(git_index_get_byindex) \
    X(git_index_get_bypath) \
    X(git_index_has_conflicts) \
    X(git_index_read) \
    X(git_index_remove_bypath) \
    X(git_index_update_all) \
    X(git_index_write) \
    X(git_index_write_tree) \
    X(git_index_write_tree_to) \
    X(git_libgit2_init) \
    X(git_libgit2_opts) \
    X(git_libgit2_shutdown) \
    X(git_merge) \
    X(git_merge_analysis) \
    X(git_merge_commits) \
    X(git_merge_options_init) \
    X(git_object_free) \
    X(git_object_id) \
    X(git_object_lookup) \
    X(git_object_peel) \
    X(git_oid_cpy) \
    X(git_oid_equal) \
    X(git_oid_tostr) \
    X(git_patch_free) \
    X(git_patch_from_blob_and_buffer) \
    X(git_patch_from_blobs) \
    X(git_patch_from_diff) \
    X(git_patch_to_buf) \
    X(git_push_options_init) \
    X(git_reference_create) \
    X(git_reference_free) \
    X(git_reference_is_branch) \
    X(git_reference_lookup) \
    X(git_reference_name) \
    X(git_reference_peel) \
    X(git_reference_shorthand) \
    X(git_reference_symbolic_target) \
    X(git_reference_type) \
    X(git_remote_create) \
    X(git_remote_fetch) \
    X(git_remote_free) \
    X(git_remote_get_push_refspecs) \
    X(git_remote_list) \
    X(git_remote_lookup) \
    X(git_remote_push) \
    X(git_remote_set_instance_url) \
    X(git_remote_url) \
    X(git_repository_config) \
    X(git_repository_free) \
    X(git_repository_head) \
    X(git_repository_head_detached) \
    X(git_repository_index) \
    X(git_repository_init) \
    X(git_repository_is_bare) \
    X(git_repository_mergehead_foreach) \
    X(git_repository_open) \
    X(git_repository_open_ext) \
    X(git_repository_path) \
    X(git_repository_set_head) \
    X(git_repository_set_head_detached) \
    X(git_repository_state) \
    X(git_repository_state_cleanup) \
    X(git_repository_workdir) \
    X(git_reset) \
    X(git_reset_default) \
    X(git_revparse_single) \
    X(git_signature_default) \
    X(git_signature_free) \
    X(git_status_byindex) \
    X(git_status_list_entrycount) \
    X(git_status_list_free) \
    X(git_status_list_new) \
    X(git_status_options_init) \
    X(git_status_should_ignore) \
    X(git_strarray_dispose) \
    X(git_tree_entry_bypath) \
    X(git_tree_entry_free) \
    X(git_tree_entry_id) \
    X(git_tree_entry_type) \
    X(git_tree_free) \
    X(git_tree_lookup)

namespace tavri {

// The members start null and stay so when the library does not open. When only some names resolve,
// the others are filled but the table still counts as incomplete, so libgit2() never hands out a
// partial one.
struct Libgit2 {
// For git_blob_free this gives decltype(&::git_blob_free) git_blob_free_ = nullptr; the operand of
// decltype is not evaluated, so it needs no symbol at link time. The trailing underscore makes a
// different token, which the macros below leave alone.
#define TAVRI_LIBGIT2_MEMBER(name) decltype(&::name) name##_ = nullptr;
    // This has to stand above the name macros: after them, &::name would expand to the table
    // access and not compile. load() can use the list after them because its macro only pastes or
    // quotes the name, which keeps the argument unexpanded.
    TAVRI_LIBGIT2_FUNCTIONS(TAVRI_LIBGIT2_MEMBER)
#undef TAVRI_LIBGIT2_MEMBER
};

// Loads libgit2 once (any thread) and finds every function listed; false when the library or one
// of them is missing: Git is then not offered.
bool libgit2_loaded();

// The loaded functions. Only after libgit2_loaded() returned true: a call without the library
// ends the program with a message rather than jumping nowhere.
const Libgit2& libgit2();

}  // namespace tavri

// Below this line the functions' names are the table's entries. Not git_clone and git_merge: the
// window has commands of those names; libgit2's two are called as libgit2().git_clone_ and
// libgit2().git_merge_.
#define git_annotated_commit_free (::tavri::libgit2().git_annotated_commit_free_)
// The macros take no parameters, so a name also works without a call, for example as a deleter
// passed to a function. Its value is known only at run time, so it cannot be a template argument.
// A new function needs both a list entry and a line here: a line alone names a member that does
// not exist.
#define git_annotated_commit_from_ref (::tavri::libgit2().git_annotated_commit_from_ref_)
#define git_annotated_commit_from_revspec (::tavri::libgit2().git_annotated_commit_from_revspec_)
#define git_annotated_commit_id (::tavri::libgit2().git_annotated_commit_id_)
#define git_annotated_commit_lookup (::tavri::libgit2().git_annotated_commit_lookup_)
#define git_blob_free (::tavri::libgit2().git_blob_free_)
#define git_blob_lookup (::tavri::libgit2().git_blob_lookup_)
// The bytes belong to the blob and go with it. They may contain zero bytes, so their length has to
// come from git_blob_rawsize, not from a string function.
#define git_blob_rawcontent (::tavri::libgit2().git_blob_rawcontent_)
#define git_blob_rawsize (::tavri::libgit2().git_blob_rawsize_)
#define git_branch_create (::tavri::libgit2().git_branch_create_)
#define git_branch_delete (::tavri::libgit2().git_branch_delete_)
// Answers 1, 0 or a negative error, so a plain truth test would take an error for yes.
#define git_branch_is_head (::tavri::libgit2().git_branch_is_head_)
#define git_branch_iterator_free (::tavri::libgit2().git_branch_iterator_free_)
#define git_branch_iterator_new (::tavri::libgit2().git_branch_iterator_new_)
#define git_branch_lookup (::tavri::libgit2().git_branch_lookup_)
#define git_branch_name (::tavri::libgit2().git_branch_name_)
#define git_branch_name_is_valid (::tavri::libgit2().git_branch_name_is_valid_)
// The end of the iteration is reported as GIT_ITEROVER, which is no failure. The reference handed
// out at each step is the caller's to free, apart from the iterator.
#define git_branch_next (::tavri::libgit2().git_branch_next_)
#define git_branch_remote_name (::tavri::libgit2().git_branch_remote_name_)
#define git_branch_set_upstream (::tavri::libgit2().git_branch_set_upstream_)
#define git_branch_upstream (::tavri::libgit2().git_branch_upstream_)
#define git_branch_upstream_name (::tavri::libgit2().git_branch_upstream_name_)
#define git_branch_upstream_remote (::tavri::libgit2().git_branch_upstream_remote_)
// Releases the text that calls such as git_branch_upstream_name and git_config_find_global put
// into a git_buf. The buffer has to be initialized before it is filled.
#define git_buf_dispose (::tavri::libgit2().git_buf_dispose_)
#define git_checkout_options_init (::tavri::libgit2().git_checkout_options_init_)
// Changes the working directory and the index but leaves HEAD where it was; switching a branch
// also needs git_repository_set_head.
#define git_checkout_tree (::tavri::libgit2().git_checkout_tree_)
#define git_clone_options_init (::tavri::libgit2().git_clone_options_init_)
#define git_commit_create (::tavri::libgit2().git_commit_create_)
#define git_commit_free (::tavri::libgit2().git_commit_free_)
#define git_commit_lookup (::tavri::libgit2().git_commit_lookup_)
#define git_commit_message (::tavri::libgit2().git_commit_message_)
#define git_commit_parentcount (::tavri::libgit2().git_commit_parentcount_)
// The tree is a new object to be freed, while git_commit_tree_id on the next line lends a pointer
// that lives as long as the commit.
#define git_commit_tree (::tavri::libgit2().git_commit_tree_)
#define git_commit_tree_id (::tavri::libgit2().git_commit_tree_id_)
#define git_config_find_global (::tavri::libgit2().git_config_find_global_)
#define git_config_free (::tavri::libgit2().git_config_free_)
#define git_config_open_level (::tavri::libgit2().git_config_open_level_)
#define git_config_open_ondisk (::tavri::libgit2().git_config_open_ondisk_)
#define git_config_set_string (::tavri::libgit2().git_config_set_string_)
#define git_credential_free (::tavri::libgit2().git_credential_free_)
// A credential that a callback hands back successfully passes to libgit2, which frees it;
// git_credential_free is for one that was never handed over.
#define git_credential_ssh_key_from_agent (::tavri::libgit2().git_credential_ssh_key_from_agent_)
#define git_credential_ssh_key_new (::tavri::libgit2().git_credential_ssh_key_new_)
#define git_credential_username_new (::tavri::libgit2().git_credential_username_new_)
#define git_credential_userpass_plaintext_new (::tavri::libgit2().git_credential_userpass_plaintext_new_)
#define git_diff_buffers (::tavri::libgit2().git_diff_buffers_)
#define git_diff_free (::tavri::libgit2().git_diff_free_)
// The delta is borrowed from the diff, so it must not be used after git_diff_free.
#define git_diff_get_delta (::tavri::libgit2().git_diff_get_delta_)
#define git_diff_num_deltas (::tavri::libgit2().git_diff_num_deltas_)
#define git_diff_tree_to_tree (::tavri::libgit2().git_diff_tree_to_tree_)
#define git_diff_tree_to_workdir_with_index (::tavri::libgit2().git_diff_tree_to_workdir_with_index_)
// The error is kept per thread and later calls may replace it, so its message has to be copied
// before any cleanup calls.
#define git_error_last (::tavri::libgit2().git_error_last_)
#define git_error_set_str (::tavri::libgit2().git_error_set_str_)
#define git_fetch_options_init (::tavri::libgit2().git_fetch_options_init_)
// With 2 commits only on the local side and 3 only on the upstream side, ahead is 2 and behind is
// 3.
#define git_graph_ahead_behind (::tavri::libgit2().git_graph_ahead_behind_)
// A commit is not its own descendant, so equal ids have to be tested separately where they should
// count.
#define git_graph_descendant_of (::tavri::libgit2().git_graph_descendant_of_)
#define git_index_add_all (::tavri::libgit2().git_index_add_all_)
#define git_index_add_bypath (::tavri::libgit2().git_index_add_bypath_)
#define git_index_conflict_iterator_free (::tavri::libgit2().git_index_conflict_iterator_free_)
#define git_index_conflict_iterator_new (::tavri::libgit2().git_index_conflict_iterator_new_)
// A side that lacks the file comes back as null, for instance when one branch deleted what the
// other changed.
#define git_index_conflict_next (::tavri::libgit2().git_index_conflict_next_)
#define git_index_entrycount (::tavri::libgit2().git_index_entrycount_)
#define git_index_find_prefix (::tavri::libgit2().git_index_find_prefix_)
#define git_index_free (::tavri::libgit2().git_index_free_)
#define git_index_get_byindex (::tavri::libgit2().git_index_get_byindex_)
#define git_index_get_bypath (::tavri::libgit2().git_index_get_bypath_)
#define git_index_has_conflicts (::tavri::libgit2().git_index_has_conflicts_)
#define git_index_read (::tavri::libgit2().git_index_read_)
#define git_index_remove_bypath (::tavri::libgit2().git_index_remove_bypath_)
#define git_index_update_all (::tavri::libgit2().git_index_update_all_)
// Additions and removals stay in memory until this call stores them in the index file.
#define git_index_write (::tavri::libgit2().git_index_write_)
#define git_index_write_tree (::tavri::libgit2().git_index_write_tree_)
// Takes the repository as an argument, which an index held only in memory needs, such as the one
// from git_merge_commits. Writing a tree fails while conflicts remain.
#define git_index_write_tree_to (::tavri::libgit2().git_index_write_tree_to_)
#define git_libgit2_init (::tavri::libgit2().git_libgit2_init_)
// A variadic function: decltype keeps the ellipsis in the pointer type, and a macro without
// parameters passes on however many arguments the option takes.
#define git_libgit2_opts (::tavri::libgit2().git_libgit2_opts_)
#define git_libgit2_shutdown (::tavri::libgit2().git_libgit2_shutdown_)
#define git_merge_analysis (::tavri::libgit2().git_merge_analysis_)
#define git_merge_commits (::tavri::libgit2().git_merge_commits_)
#define git_merge_options_init (::tavri::libgit2().git_merge_options_init_)
#define git_object_free (::tavri::libgit2().git_object_free_)
#define git_object_id (::tavri::libgit2().git_object_id_)
#define git_object_lookup (::tavri::libgit2().git_object_lookup_)
// The result is a separate object to free, even when the input already had the wanted type.
#define git_object_peel (::tavri::libgit2().git_object_peel_)
#define git_oid_cpy (::tavri::libgit2().git_oid_cpy_)
// Nonzero means equal, the reverse of a comparison in the manner of memcmp.
#define git_oid_equal (::tavri::libgit2().git_oid_equal_)
// The size includes the closing zero: 8 gives 7 hex digits, and a full SHA-1 id of 40 digits needs
// 41.
#define git_oid_tostr (::tavri::libgit2().git_oid_tostr_)
#define git_patch_free (::tavri::libgit2().git_patch_free_)
#define git_patch_from_blob_and_buffer (::tavri::libgit2().git_patch_from_blob_and_buffer_)
#define git_patch_from_blobs (::tavri::libgit2().git_patch_from_blobs_)
#define git_patch_from_diff (::tavri::libgit2().git_patch_from_diff_)
#define git_patch_to_buf (::tavri::libgit2().git_patch_to_buf_)
#define git_push_options_init (::tavri::libgit2().git_push_options_init_)
#define git_reference_create (::tavri::libgit2().git_reference_create_)
#define git_reference_free (::tavri::libgit2().git_reference_free_)
#define git_reference_is_branch (::tavri::libgit2().git_reference_is_branch_)
#define git_reference_lookup (::tavri::libgit2().git_reference_lookup_)
#define git_reference_name (::tavri::libgit2().git_reference_name_)
#define git_reference_peel (::tavri::libgit2().git_reference_peel_)
#define git_reference_shorthand (::tavri::libgit2().git_reference_shorthand_)
// Null for a reference that points directly at an object, so git_reference_type decides whether
// there is a target name to read.
#define git_reference_symbolic_target (::tavri::libgit2().git_reference_symbolic_target_)
#define git_reference_type (::tavri::libgit2().git_reference_type_)
#define git_remote_create (::tavri::libgit2().git_remote_create_)
#define git_remote_fetch (::tavri::libgit2().git_remote_fetch_)
#define git_remote_free (::tavri::libgit2().git_remote_free_)
#define git_remote_get_push_refspecs (::tavri::libgit2().git_remote_get_push_refspecs_)
#define git_remote_list (::tavri::libgit2().git_remote_list_)
#define git_remote_lookup (::tavri::libgit2().git_remote_lookup_)
// Success means the exchange worked; a server's refusal of a single reference arrives through the
// push_update_reference callback.
#define git_remote_push (::tavri::libgit2().git_remote_push_)
// Changes only this remote object in memory and leaves the configured URL alone.
#define git_remote_set_instance_url (::tavri::libgit2().git_remote_set_instance_url_)
#define git_remote_url (::tavri::libgit2().git_remote_url_)
#define git_repository_config (::tavri::libgit2().git_repository_config_)
#define git_repository_free (::tavri::libgit2().git_repository_free_)
// A repository without a first commit gives GIT_EUNBORNBRANCH, which is a normal state and not
// damage.
#define git_repository_head (::tavri::libgit2().git_repository_head_)
#define git_repository_head_detached (::tavri::libgit2().git_repository_head_detached_)
#define git_repository_index (::tavri::libgit2().git_repository_index_)
#define git_repository_init (::tavri::libgit2().git_repository_init_)
#define git_repository_is_bare (::tavri::libgit2().git_repository_is_bare_)
#define git_repository_mergehead_foreach (::tavri::libgit2().git_repository_mergehead_foreach_)
#define git_repository_open (::tavri::libgit2().git_repository_open_)
#define git_repository_open_ext (::tavri::libgit2().git_repository_open_ext_)
#define git_repository_path (::tavri::libgit2().git_repository_path_)
#define git_repository_set_head (::tavri::libgit2().git_repository_set_head_)
#define git_repository_set_head_detached (::tavri::libgit2().git_repository_set_head_detached_)
#define git_repository_state (::tavri::libgit2().git_repository_state_)
// Clears the files of an unfinished operation such as MERGE_HEAD. Merge parents have to be read
// with git_repository_mergehead_foreach before this.
#define git_repository_state_cleanup (::tavri::libgit2().git_repository_state_cleanup_)
// Null for a bare repository, so it has to be checked before a path is built from it.
#define git_repository_workdir (::tavri::libgit2().git_repository_workdir_)
#define git_reset (::tavri::libgit2().git_reset_)
// Resets index entries for the given paths only, whereas git_reset moves the current branch
// itself.
#define git_reset_default (::tavri::libgit2().git_reset_default_)
#define git_revparse_single (::tavri::libgit2().git_revparse_single_)
// Fails with GIT_ENOTFOUND when the configuration has no user name or e-mail.
#define git_signature_default (::tavri::libgit2().git_signature_default_)
#define git_signature_free (::tavri::libgit2().git_signature_free_)
// Valid positions run from 0 to the entry count less one, and the entry belongs to the list.
#define git_status_byindex (::tavri::libgit2().git_status_byindex_)
#define git_status_list_entrycount (::tavri::libgit2().git_status_list_entrycount_)
#define git_status_list_free (::tavri::libgit2().git_status_list_free_)
#define git_status_list_new (::tavri::libgit2().git_status_list_new_)
#define git_status_options_init (::tavri::libgit2().git_status_options_init_)
#define git_status_should_ignore (::tavri::libgit2().git_status_should_ignore_)
#define git_strarray_dispose (::tavri::libgit2().git_strarray_dispose_)
// An entry found by path is the caller's and needs git_tree_entry_free; its id is borrowed and has
// to be copied to outlive it.
#define git_tree_entry_bypath (::tavri::libgit2().git_tree_entry_bypath_)
#define git_tree_entry_free (::tavri::libgit2().git_tree_entry_free_)
#define git_tree_entry_id (::tavri::libgit2().git_tree_entry_id_)
#define git_tree_entry_type (::tavri::libgit2().git_tree_entry_type_)
#define git_tree_free (::tavri::libgit2().git_tree_free_)
#define git_tree_lookup (::tavri::libgit2().git_tree_lookup_)
