// One module per group; each holds that group's messages in the three languages.
import afterbuy from "./afterbuy";
import ai from "./ai";
import app from "./app";
import archive from "./archive";
import attachments from "./attachments";
import auth from "./auth";
import bulk from "./bulk";
import common from "./common";
import company from "./company";
import contacts from "./contacts";
import desktop from "./desktop";
import digest from "./digest";
import download from "./download";
import draft from "./draft";
import editor from "./editor";
import emailChange from "./emailChange";
import erasure from "./erasure";
import filters from "./filters";
import forward from "./forward";
import groupAccess from "./groupAccess";
import groups from "./groups";
import history from "./history";
import home from "./home";
import inbox from "./inbox";
import invite from "./invite";
import items from "./items";
import language from "./language";
import legalCheck from "./legalCheck";
import legalHold from "./legalHold";
import mailboxes from "./mailboxes";
import mailFormat from "./mailFormat";
import message from "./message";
import nav from "./nav";
import newMail from "./newMail";
import newsletter from "./newsletter";
import notes from "./notes";
import notFound from "./notFound";
import notifications from "./notifications";
import people from "./people";
import privacy from "./privacy";
import profiles from "./profiles";
import reader from "./reader";
import reply from "./reply";
import reset from "./reset";
import retention from "./retention";
import role from "./role";
import rules from "./rules";
import search from "./search";
import settings from "./settings";
import sharedFiles from "./sharedFiles";
import signature from "./signature";
import signatures from "./signatures";
import signup from "./signup";
import sla from "./sla";
import staff from "./staff";
import start from "./start";
import subjectExport from "./subjectExport";
import teams from "./teams";
import templates from "./templates";
import textBlocks from "./textBlocks";
import thread from "./thread";
import ticket from "./ticket";
import ticketHistory from "./ticketHistory";
import toast from "./toast";
import trash from "./trash";
import twoFactor from "./twoFactor";
import updater from "./updater";
import viewing from "./viewing";
import webhooks from "./webhooks";

export const groupTexts = [
  afterbuy,
  ai,
  app,
  archive,
  attachments,
  auth,
  bulk,
  common,
  company,
  contacts,
  desktop,
  digest,
  download,
  draft,
  editor,
  emailChange,
  erasure,
  filters,
  forward,
  groupAccess,
  groups,
  history,
  home,
  inbox,
  invite,
  items,
  language,
  legalCheck,
  legalHold,
  mailboxes,
  mailFormat,
  message,
  nav,
  newMail,
  newsletter,
  notes,
  notFound,
  notifications,
  people,
  privacy,
  profiles,
  reader,
  reply,
  reset,
  retention,
  role,
  rules,
  search,
  settings,
  sharedFiles,
  signature,
  signatures,
  signup,
  sla,
  staff,
  start,
  subjectExport,
  teams,
  templates,
  textBlocks,
  thread,
  ticket,
  ticketHistory,
  toast,
  trash,
  twoFactor,
  updater,
  viewing,
  webhooks,
] as const;
