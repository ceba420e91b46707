export { cn } from "./cn";
export { Button, buttonClasses, buttonVariants, type ButtonProps, type ButtonSize, type ButtonVariant } from "./button";
export { Card, CardContent, CardDescription, CardHeader, CardTitle } from "./card";
export { Alert, type AlertProps, type AlertTone } from "./alert";
export { EmptyState, type EmptyStateProps } from "./empty-state";
export { Field, Label, type FieldProps } from "./field";
export { Input, inputClasses } from "./input";
export { Checkbox, Radio } from "./checkbox";
export { Select, type SelectOption, type SelectProps } from "./select";
export { Tabs, type TabsProps } from "./tabs";
export { Spinner } from "./spinner";
export { Logo, type LogoProps } from "./logo";
export { useModal } from "./use-modal";
export { useLayer } from "./use-layer";
export {
  deleteShortcutLabel,
  isApplePlatform,
  isReplyShortcut,
  isResolveShortcut,
  isTrashShortcut,
  isUnreadShortcut,
  matchesCommandShortcut,
  replyShortcutLabel,
  resolveShortcutLabel,
  sendShortcutLabel,
  undoShortcutLabel,
  unreadShortcutLabel,
  type ShortcutEvent,
} from "./shortcuts";
export {
  formatAgo,
  formatDateTime,
  formatListDate,
  formatLongDate,
  formatMonthTitle,
  formatNumericDateTime,
  formatShortDate,
  monthKey,
  type DateInput,
} from "./dates";
export { formatFileSize } from "./file-size";
