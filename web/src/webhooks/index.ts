// The webhooks settings page.

export { WebhooksPage, WebhookDeliveries, WebhookSecretPanel } from "./webhooks-page";
export { deliveryParts, webhookBody, webhookErrorKey, type Delivery, type Webhook } from "./model";
