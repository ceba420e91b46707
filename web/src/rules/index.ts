// Mail rules: the condition and action rows that rules and SLA policies share, and the rules page.

export {
  actionKinds,
  actionToServer,
  actionWithType,
  actionsFromServer,
  conditionFields,
  conditionForField,
  conditionToServer,
  conditionWithOp,
  conditionsFromServer,
  conditionsToServer,
  fieldChoices,
  newAction,
  newCondition,
  opsOf,
  type ActionDraft,
  type ActionKind,
  type ConditionDraft,
  type ConditionField,
  type ConditionMode,
  type ConditionOp,
  type ConditionsDraft,
  type ServerAction,
  type ServerTest,
} from "./model";
export { ActionRow, ConditionRow, type ActionRowProps, type ConditionRowProps } from "./rows";
export { RuleEditor } from "./rule-editor";
export { RulesPage } from "./rules-page";
export { ruleToDraft, type Rule, type RuleDraft } from "./rule-draft";
